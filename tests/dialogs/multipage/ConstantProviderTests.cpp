// The constant providers: project facts, the system, the plug-in folders,
// the settings file (item lines, JSON and XML forms, damaged files, a failed
// save) and the directory scanner, in a fresh home.

#include "core/compression/ValueTreeReader.h"
#include "dialogs/multipage/constants/ConstantProviders.h"
#include "tests/dialogs/multipage/ActionTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/files/FileSizeLimit.h"

#include <string>
#include <sys/stat.h>

namespace vantor::multipage::test
{
namespace
{

// The order of the members matters. The fresh machine comes first, so that the home is in place
// before anything looks up a folder, and the state and the dialog are both built from the
// description above them.
struct ConstantsFixture
{
    explicit ConstantsFixture (const char* properties = R"({"Company": "Acme", "ProjectName": "Synth", "Version": "2.1.0"})")
        : description (json (juce::String (R"({"Properties": )") + properties + "}")),
          state (makeState (description)),
          dialog (description, *state)
    {
    }

    // This builds the element without loading it, so the state is still untouched. It returns null
    // when the factory has no page info for the description.
    std::unique_ptr<Dialog::PageBase> create (const juce::String& elementJson)
    {
        auto info = Factory().createPageInfo (json (elementJson));
        return std::unique_ptr<Dialog::PageBase> (info != nullptr ? info->createComponent (dialog, 300) : nullptr);
    }

    // The element of the description, loaded.
    std::unique_ptr<Dialog::PageBase> load (const juce::String& elementJson)
    {
        // Many callers drop the returned element at once. That is fine for a test of values,
        // because a provider writes them into the state, which outlives it.
        auto element = create (elementJson);
        EXPECT_NE (element, nullptr) << elementJson;

        if (element != nullptr)
            element->refreshFromState();

        return element;
    }

    juce::var value (const char* name) const { return state->getValue (name); }

    vantor::test::FreshMachine machine;
    juce::var description;
    State::Ptr state;
    Dialog dialog;
};

TEST (MultipageConstants, ProjectSystemAndPluginFolders)
{
    ConstantsFixture f;
    // The collector has to be in place before the first load, since the first line logged is
    // compared below.
    LogCollector log (*f.state);

    auto project = f.load (R"({"Type": "ProjectInfo"})");
    EXPECT_EQ (f.value ("company"), juce::var ("Acme"));
    EXPECT_EQ (f.value ("product"), juce::var ("Synth"));
    EXPECT_EQ (f.value ("version"), juce::var ("2.1.0"));
    EXPECT_EQ (log.texts[0], "Load constant company = \"Acme\"");
    // A provider takes no room on the page.
    EXPECT_EQ (project->getWidth(), 0);
    EXPECT_EQ (project->getHeight(), 0);

    f.load (R"({"Type": "OperatingSystem"})");
    struct Row { const char* name; juce::var value; };
    const Row rows[] = {
        { "WINDOWS", false }, { "MAC_OS", false }, { "LINUX", true },
        { "NOT_WINDOWS", true }, { "NOT_MAC_OS", true }, { "NOT_LINUX", false },
        { "OS", 3 }, { "OS_String", "LINUX" }, { "LINK_FILENAME", "LinkWindows" },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (f.value (row.name), row.value) << row.name;
        // The type is tested as well because a juce::var compares loosely: false equals 0 and true
        // equals 1. Without these lines a number stored in place of a bool would pass.
        EXPECT_EQ (f.value (row.name).isBool(), row.value.isBool()) << row.name;
        EXPECT_EQ (f.value (row.name).isInt(), row.value.isInt()) << row.name;
    }

    f.load (R"({"Type": "PluginDirectories"})");
    // The expected paths are built from the fixture's own home, so plug-in folders of the real
    // user play no part.
    EXPECT_EQ (f.value ("vst3Directory").toString(), f.machine.home.getChildFile (".vst3").getFullPathName());
    EXPECT_EQ (f.value ("vstDirectory").toString(), f.machine.home.getChildFile (".vst").getFullPathName());
    // There is no AAX folder on Linux, and the constant is empty text.
    EXPECT_EQ (f.value ("aaxDirectory").toString(), "");

    // Providers skip the common refresh: a preset "Value" is never written.
    f.load (R"({"Type": "ProjectInfo", "ID": "x", "Value": 5})");
    EXPECT_FALSE (f.state->getValueStore()->hasProperty ("x"));
}

//==============================================================================
juce::String settingsJson (const char* extra = "")
{
    // In the raw string \n is a JSON escape, so the parsed "Items" has three lines: Volume with a
    // quoted default, Flag alone and Key with empty quotes. The extra text goes in last and must
    // start with a comma. A key it repeats replaces the earlier one: a second "ParseJSON": false
    // wins over true.
    return juce::String (R"({"Type": "PersistentSettings", "ID": "Settings", "Filename": "prefs", "ParseJSON": true, )")
           + R"("Items": "Volume:'loud'\nFlag\nKey:\"\"")" + extra + "}";
}

TEST (MultipageConstants, SettingsDefaultsComeFromTheItemLines)
{
    ConstantsFixture f;
    auto element = f.load (settingsJson());
    auto* settings = dynamic_cast<factory::PersistentSettings*> (element.get());
    ASSERT_NE (settings, nullptr);

    EXPECT_EQ (settings->getDefaultValues()["Volume"], juce::var ("loud"));
    // A line without a colon still names a setting; its default is empty text, the same as for Key
    // with its empty quotes.
    EXPECT_EQ (settings->getDefaultValues()["Flag"], juce::var (""));
    EXPECT_EQ (settings->getDefaultValues()["Key"], juce::var (""));
    EXPECT_EQ (f.value ("Volume"), juce::var ("loud"));
    // The file lies in a folder named after the company, and its extension follows from
    // "ParseJSON" when the name has none.
    EXPECT_EQ (settings->getSettingsFile(), f.machine.config().getChildFile ("Acme/prefs.json"));

    // With "UseProject" a folder for the project comes in between, and the extension given in the
    // name is replaced: prefs.txt becomes prefs.json. The element is only created, because the
    // path is known without loading.
    auto project = f.create (settingsJson (R"(, "UseProject": true, "Filename": "prefs.txt")"));
    EXPECT_EQ (dynamic_cast<factory::PersistentSettings*> (project.get())->getSettingsFile(),
               f.machine.config().getChildFile ("Acme/Synth/prefs.json"));
}

TEST (MultipageConstants, JsonSettingsKeepKeysTheFileAdds)
{
    ConstantsFixture f;
    const auto file = f.machine.config().getChildFile ("Acme/prefs.json");
    // The folder must exist before the file can be written; a fresh home has no company folder.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (R"({"Volume": "soft", "Extra": 5})"));

    LogCollector log (*f.state);
    auto element = f.load (settingsJson());
    // A value in the file wins over the item line, whose default is "loud".
    EXPECT_EQ (f.value ("Volume"), juce::var ("soft"));
    // No item line names Extra. The load still turns it into a constant, and the save below must
    // keep it.
    EXPECT_EQ (f.value ("Extra"), juce::var (5));
    EXPECT_TRUE (log.texts.contains ("Loading constants from settings file " + file.getFullPathName()));

    f.state->setValue ("Volume", "medium");
    // The argument is empty because the values to save come from the state, where Volume was just
    // changed.
    ASSERT_TRUE (element->checkAndStore ({}).wasOk());
    EXPECT_TRUE (log.texts.contains ("change setting Volume in file prefs: soft -> medium")) << log.texts.joinIntoString ("|");

    const auto saved = ValueTreeReader::readJson (file.loadFileAsString());
    EXPECT_EQ (saved["Volume"], juce::var ("medium"));
    EXPECT_EQ (saved["Extra"], juce::var (5));
    // Flag was not in the file before. The save writes the defaults of the item lines along with
    // the changed value.
    EXPECT_EQ (saved["Flag"], juce::var (""));
}

TEST (MultipageConstants, XmlSettingsAsAttributesOrChildren)
{
    for (bool children : { false, true })
    {
        SCOPED_TRACE (children ? "children" : "attributes");
        ConstantsFixture f;
        // This "ParseJSON" comes after the one in settingsJson and replaces it, which makes the
        // file prefs.xml.
        const juce::String extra = juce::String (R"(, "ParseJSON": false, "UseChildState": )") + (children ? "true" : "false");
        auto element = f.load (settingsJson (extra.toRawUTF8()));
        f.state->setValue ("Volume", "quiet");
        ASSERT_TRUE (element->checkAndStore ({}).wasOk());

        const auto file = f.machine.config().getChildFile ("Acme/prefs.xml");
        const auto tree = ValueTreeReader::readXml (file.loadFileAsString());
        ASSERT_TRUE (tree.isValid()) << file.loadFileAsString();
        EXPECT_EQ (tree.getType().toString(), "Settings");

        if (children)
        {
            // One child for each item line: Volume, Flag and Key. Each holds its setting in
            // "value", and the root itself has no attributes.
            EXPECT_EQ (tree.getNumChildren(), 3);
            EXPECT_EQ (tree.getChildWithName ("Volume")["value"], juce::var ("quiet"));
            EXPECT_EQ (tree.getNumProperties(), 0);
        }
        else
        {
            EXPECT_EQ (tree["Volume"], juce::var ("quiet"));
            EXPECT_EQ (tree.getNumChildren(), 0);
        }

        // Read back by a new element.
        f.state->setValue ("Volume", "loud");
        f.load (settingsJson (extra.toRawUTF8()));
        EXPECT_EQ (f.value ("Volume"), juce::var ("quiet"));
    }
}

// XML takes only names of its own form: a key that is none ("Sample
// Folder") would be written into a file that no load reads again, losing
// every setting in it; an ID that is none only names the root.
TEST (MultipageConstants, XmlSettingsAreWrittenOnlyWhenTheyReadBack)
{
    for (bool children : { false, true })
    {
        SCOPED_TRACE (children ? "children" : "attributes");
        ConstantsFixture f;
        const auto file = f.machine.config().getChildFile ("Acme/prefs.xml");
        const juce::String form = juce::String (R"(, "ParseJSON": false, "UseChildState": )") + (children ? "true" : "false");

        // The ID and the item lines vary here, so the description is put together without
        // settingsJson.
        const auto withId = [&] (const char* id, const char* items)
        {
            return juce::String (R"({"Type": "PersistentSettings", "ID": ")") + id + R"(", "Filename": "prefs", "Items": ")" + items + "\"" + form + "}";
        };

        // "My Settings" has a space and is no XML name. Since the ID only names the root, the save
        // must still work and the settings must come back.
        auto element = f.load (withId ("My Settings", "Volume:'loud'"));
        f.state->setValue ("Volume", "quiet");
        ASSERT_TRUE (element->checkAndStore ({}).wasOk());
        f.state->setValue ("Volume", "loud");
        f.load (withId ("My Settings", "Volume:'loud'"));
        EXPECT_EQ (f.value ("Volume"), juce::var ("quiet")) << file.loadFileAsString();

        // The good file from the first half is still there. The save with the odd key has to fail
        // before it touches that file, so the text is compared as a whole.
        const auto before = file.loadFileAsString();
        auto odd = f.load (withId ("Settings", "Volume:'loud'\nSample Folder:'/x'"));
        EXPECT_EQ (odd->checkAndStore ({}).getErrorMessage(), "Can't write setting file");
        EXPECT_EQ (file.loadFileAsString(), before);
    }
}

TEST (MultipageConstants, DamagedSettingsLeaveTheDefaults)
{
    juce::String deep;

    // This makes ten thousand objects that open and never close. A parser that goes one call
    // deeper for each could run out of stack, so the load has to survive the depth as well as the
    // missing end.
    for (int i = 0; i < 10000; ++i)
        deep << "{\"a\":";

    // The file's bytes as they stand (the last but one is no UTF-8).
    for (const auto& bytes : { std::string ("{\"Volume\": "), std::string ("[1, 2]"), std::string ("\xff\xfe{\"Volume\": \"soft\"}"),
                               deep.toStdString() })
    {
        // Only the start of the text goes into the trace, as the deep one is some fifty thousand
        // characters long.
        SCOPED_TRACE (bytes.substr (0, 20));
        ConstantsFixture f;
        const auto file = f.machine.config().getChildFile ("Acme/prefs.json");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // The bytes are written as data, because a pass through juce::String could change the ones
        // that are no UTF-8.
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        f.load (settingsJson());
        // Each case ends in the default, even "[1, 2]", which is valid JSON but no object, and the
        // one whose text after two bad bytes says "soft".
        EXPECT_EQ (f.value ("Volume"), juce::var ("loud"));
    }

    ConstantsFixture f;
    const auto file = f.machine.config().getChildFile ("Acme/prefs.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // The attribute could be read before the unclosed tag is met. The whole file is refused all
    // the same, so no setting is taken from a damaged one.
    ASSERT_TRUE (file.replaceWithText ("<Settings Volume=\"soft\"><unclosed></Settings>"));
    f.load (settingsJson (R"(, "ParseJSON": false)"));
    EXPECT_EQ (f.value ("Volume"), juce::var ("loud"));
}

TEST (MultipageConstants, SavingNothingSkipsAndAFailedSaveFails)
{
    {
        // With no items there is nothing to save. That counts as success, is logged and leaves no
        // empty file behind.
        ConstantsFixture f;
        LogCollector log (*f.state);
        auto element = f.load (R"({"Type": "PersistentSettings", "Filename": "empty", "ParseJSON": true})");
        const auto file = f.machine.config().getChildFile ("Acme/empty.json");
        EXPECT_TRUE (element->checkAndStore ({}).wasOk());
        EXPECT_TRUE (log.texts.contains ("Skip writing empty setting file to " + file.getFullPathName()));
        EXPECT_FALSE (file.exists());
    }

    {
        // The properties have no company here, and the save reports an error instead of passing
        // silently.
        ConstantsFixture f (R"({"ProjectName": "Synth"})");
        auto element = f.load (settingsJson());
        EXPECT_EQ (element->checkAndStore ({}).getErrorMessage(), "Can't write setting file");
    }

    ConstantsFixture f;
    const auto file = f.machine.config().getChildFile ("Acme/prefs.json");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (R"({"Volume": "soft"})"));
    auto element = f.load (settingsJson());
    f.state->setValue ("Volume", "a value much longer than the few bytes that fit");

    // No file may grow past 8 bytes during this call, and the JSON to be written is far longer, so
    // the write breaks off as it would on a full disk.
    const auto full = vantor::test::withFileSizeLimit (8, [&] { return element->checkAndStore ({}); });
    EXPECT_EQ (full.getErrorMessage(), "Can't write setting file");
    // The old file has survived the failed save whole, all 18 bytes of it. Writing straight over
    // it would have lost the settings.
    EXPECT_EQ (file.loadFileAsString(), R"({"Volume": "soft"})");
}

//==============================================================================
TEST (MultipageConstants, DirectoryScannerListsVisibleEntriesIgnoringCase)
{
    ConstantsFixture f;
    const auto folder = scratchFolder ("scan");
    // Each name stands for one filter: .c.txt is hidden, d.wav doesn't match *.txt, and the Sub
    // folder made below is no file. The names are created out of order, so the sorted list isn't
    // just the order of creation.
    for (const char* name : { "b.txt", "A.txt", ".c.txt", "d.wav" })
        folder.getChildFile (name).replaceWithText ("x");
    folder.getChildFile ("Sub").createDirectory();
    f.state->setValue ("root", folder.getFullPathName());

    f.load (R"({"Type": "DirectoryScanner", "ID": "files", "Source": "$root", "Wildcard": "*.txt", "RelativePath": true})");
    EXPECT_EQ (juce::JSON::toString (f.value ("files"), true), R"(["A.txt", "b.txt"])");

    f.load (R"({"Type": "DirectoryScanner", "ID": "paths", "Source": "$root"})");
    ASSERT_TRUE (f.value ("paths").isArray());
    // Without a wildcard d.wav counts too, which makes three files. The hidden one and the folder
    // stay out.
    EXPECT_EQ (f.value ("paths").size(), 3);
    // Without "RelativePath" the entries are full paths.
    EXPECT_EQ (f.value ("paths")[0].toString(), folder.getChildFile ("A.txt").getFullPathName());

    f.load (R"({"Type": "DirectoryScanner", "ID": "folders", "Source": "$root", "Directory": true, "RelativePath": true})");
    EXPECT_EQ (juce::JSON::toString (f.value ("folders"), true), R"(["Sub"])");

    // A relative source and one with an unknown variable both give an empty list. The constant is
    // still set, so a page that reads it finds an array.
    for (const char* source : { "scan", "$nope/scan" })
    {
        f.load (juce::String (R"({"Type": "DirectoryScanner", "ID": "none", "Source": ")") + source + "\"}");
        EXPECT_EQ (juce::JSON::toString (f.value ("none"), true), "[]") << source;
    }

    folder.deleteRecursively();
}

} // namespace
} // namespace vantor::multipage::test
