// The settings data model: its categories, keys, defaults, choices, kinds,
// display names and files; the category files read through the checked
// reader; the validation of new values, their application to the running
// engine, and the help texts.

#include "core/files/ExpansionHandler.h"
#include "core/tree/ProcessorHelpers.h"
#include "core/tree/midi/MidiChannelFilterData.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/presets/AutoSaver.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/settings/VantorSettings.h"
#include "platform/dialogs/DialogSeam.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace vantor;
using vantor::test::FreshMachine;
namespace Settings = vantor::VantorSettings;

namespace
{

// A value with its kind, for comparisons of the answers.
juce::String describe (const juce::var& v)
{
    // Two juce::var values of different kinds can compare equal, such as the int 5 and the text
    // "5", so the tests compare these tagged texts instead: "int 5" against "text "5"". An
    // undefined value is not void and holds no number, so it falls through to the last line and
    // reads as text.
    if (v.isVoid())
        return "void";

    if (v.isBool())
        return (bool) v ? "bool true" : "bool false";

    if (v.isInt())
        return "int " + v.toString();

    if (v.isInt64())
        return "int64 " + v.toString();

    // Three fixed decimals give the tables a stable spelling: 17.0 becomes "double 17.000".
    if (v.isDouble())
        return "double " + juce::String ((double) v, 3);

    return "text \"" + v.toString() + "\"";
}

// allKeys() gathers its keys through this list, so a category left out here silently drops out of
// the checks on file kinds and help texts, and out of the check that adding missing keys twice
// changes nothing.
const juce::Identifier categories[] = { "ProjectSettings", "UserSettings", "CompilerSettings", "ScriptingSettings",
                                        "OtherSettings", "ExpansionSettings", "DocSettings", "OstrinWorkbenchSettings",
                                        "AudioSettings", "MidiSettings", "GeneralSettings" };

// Every key of every category's list, and "ExportSetup".
std::set<juce::String> allKeys()
{
    // "ExportSetup" is put in by hand because the lists are not relied on to name it. A set keeps
    // one entry for a key that two categories might list, so counts made from it are counts of
    // distinct keys.
    std::set<juce::String> keys { "ExportSetup" };

    for (const auto& c : categories)
        for (const auto& k : Settings::Data::getKeysOf (c))
            keys.insert (k.toString());

    return keys;
}

} // namespace

//==============================================================================
TEST (VantorSettingsData, AFreshObjectAnswersItsTablesOfCallsAndAnswers)
{
    // The machine has to exist before the settings object, because the object loads its category
    // files while it is being built.
    FreshMachine machine;
    // Without a controller, the answers that depend on a running engine fall back: the logging
    // flag reads false, and the channel and device keys read void.
    Settings::Data data (nullptr);

    // The product's three categories, "OtherSettings" with its ten keys at
    // their defaults.
    const auto root = data.getValueTree();
    // The positions matter as well as the names: a setting held by two categories is answered from
    // the one that comes first in this order.
    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_EQ (root.getChild (0).getType().toString(), "OtherSettings");
    EXPECT_EQ (root.getChild (1).getType().toString(), "AudioSettings");
    EXPECT_EQ (root.getChild (2).getType().toString(), "MidiSettings");
    EXPECT_EQ (root.getChild (1).getNumChildren(), 0);
    EXPECT_EQ (root.getChild (2).getNumChildren(), 0);

    const auto other = root.getChild (0);
    const auto otherKeys = Settings::Data::getKeysOf ("OtherSettings");
    ASSERT_EQ (other.getNumChildren(), 10);

    // Child i must be key i, so this fixes the order of the tree as well as its content.
    for (int i = 0; i < otherKeys.size(); ++i)
    {
        EXPECT_EQ (other.getChild (i).getType(), otherKeys[i]);
        // The tree holds the default as it is, for example the text "Yes". Turning "Yes" into a
        // boolean happens in getSetting, which is why this compares with getDefaultSetting.
        EXPECT_EQ (describe (other.getChild (i)["value"]), describe (data.getDefaultSetting (otherKeys[i]))) << otherKeys[i].toString();
    }

    // The key lists' lengths, in the Part's order of categories.
    const std::pair<const char*, int> listLengths[] = { { "ProjectSettings", 40 }, { "UserSettings", 5 }, { "CompilerSettings", 11 },
                                                        { "ScriptingSettings", 9 }, { "OtherSettings", 10 }, { "ExpansionSettings", 3 },
                                                        { "DocSettings", 2 }, { "OstrinWorkbenchSettings", 2 }, { "AudioSettings", 0 },
                                                        { "MidiSettings", 0 }, { "GeneralSettings", 0 } };

    // The last three lists are empty although those categories exist. Audio and MIDI keys
    // therefore never come from a key list, and the two categories start without children.
    for (const auto& [category, length] : listLengths)
        EXPECT_EQ (Settings::Data::getKeysOf (category).size(), length) << category;

    struct Case
    {
        const char* key;
        const char* answer;
    };

    // Void and empty text are different answers: "Name" has no default here, while "VST3Category"
    // has one that is an empty text. A key may also have choices and still no default, as
    // "EnableShaderLineNumbers" does, or have a default without being in this tree, as
    // "CompileTimeout" does.
    const Case settings[] = {
        { "EnableAutosave", "bool true" },
        { "AutosaveInterval", "int 5" },
        { "CodeFontSize", "double 17.000" },
        { "CompileTimeout", "double 5.000" },
        { "Name", "void" },
        { "ExpansionType", "text \"Disabled\"" },
        { "VisualStudioVersion", "text \"Visual Studio 2017\"" },
        { "AAXCategoryFX", "text \"AAX_ePlugInCategory_Modulation\"" },
        { "VST3Category", "text \"\"" },
        { "ExportSetup", "bool false" },
        { "EnableShaderLineNumbers", "void" },
        { "GlobalVantorScaleFactor", "text \"100%\"" },
        { "EnableDebugMode", "bool false" },   // no controller, no logging run
        { "MidiChannels", "void" },            // no settings manager
        { "Device", "void" },                  // no device manager
        { "MidiInput", "void" },
        { "NoSuchKey", "void" },
    };

    for (const auto& c : settings)
        EXPECT_EQ (describe (data.getSetting (c.key)), c.answer) << c.key;

    // "GlobalScriptPath" makes its folder; "DefaultProjectFolder" lies in the
    // documents.
    const auto scripts = machine.appData().getChildFile ("scripts");
    // The folder is removed first so that its existence two lines later proves that reading the
    // setting created it. The read therefore has to come before the isDirectory check.
    scripts.deleteRecursively();
    EXPECT_EQ (data.getSetting ("GlobalScriptPath").toString(), scripts.getFullPathName());
    EXPECT_TRUE (scripts.isDirectory());
    EXPECT_EQ (data.getSetting ("DefaultProjectFolder").toString(), machine.documents().getChildFile ("Vantor Projects").getFullPathName());

    // Adding the missing keys twice adds nothing the second time.
    for (const auto& c : categories)
    {
        // The category starts empty, so the first call has to add the whole key list, including
        // keys whose default is void.
        juce::ValueTree category (c);
        data.addMissingSettings (category);
        // A plain copy of a juce::ValueTree refers to the same data and would follow the second
        // call, making the comparison pass whatever happened. createCopy gives an independent
        // snapshot.
        const auto once = category.createCopy();
        data.addMissingSettings (category);
        EXPECT_TRUE (category.isEquivalentTo (once)) << c.toString();
        // An equal count shows that no key was skipped and none was added twice, for example 40
        // children for "ProjectSettings".
        EXPECT_EQ (category.getNumChildren(), Settings::Data::getKeysOf (c).size()) << c.toString();
    }

    // A space goes where a capital follows a lower-case letter or a digit, and a run of capitals
    // stays together. So "VST3Category" splits after the 3, while "AAXCategoryFX" gets no space
    // after "AAX", because the C simply continues the run of capitals.
    const std::pair<const char*, const char*> prettyNames[] = {
        { "OtherSettings", "Other Settings" }, { "UseIPP", "Use IPP" }, { "VST3Category", "VST3 Category" },
        { "AAXCategoryFX", "AAXCategory FX" }, { "EnableMidiInputFX", "Enable Midi Input FX" }, { "UUID", "UUID" },
        { "VST3Support", "VST3 Support" }, { "Name", "Name" },
    };

    for (const auto& [id, pretty] : prettyNames)
        EXPECT_EQ (Settings::getPrettyName (id), pretty) << id;

    // Choices.
    EXPECT_EQ (Settings::getOptionsFor ("UseOpenGL"), juce::StringArray ({ "Yes", "No" }));
    EXPECT_EQ (Settings::getOptionsFor ("EnableShaderLineNumbers"), juce::StringArray ({ "Yes", "No" }));
    EXPECT_EQ (Settings::getOptionsFor ("VST3Category").size(), 18);
    EXPECT_EQ (Settings::getOptionsFor ("VST3Category")[0], "Analyzer");
    EXPECT_EQ (Settings::getOptionsFor ("VST3Category")[17], "Sampler");
    EXPECT_EQ (Settings::getOptionsFor ("AAXCategoryFX").size(), 11);
    EXPECT_EQ (Settings::getOptionsFor ("AAXCategoryFX").strings.getLast(), "AAX_EPlugInCategory_Effect");
    EXPECT_EQ (Settings::getOptionsFor ("GlobalVantorScaleFactor"), juce::StringArray ({ "75%", "85%", "100%", "125%", "150%" }));
    EXPECT_EQ (Settings::getOptionsFor ("ExpansionType"), juce::StringArray ({ "Disabled", "FilesOnly", "Full", "Custom" }));
    EXPECT_EQ (Settings::getOptionsFor ("VisualStudioVersion"), juce::StringArray ({ "Visual Studio 2017", "Visual Studio 2022" }));
    EXPECT_EQ (Settings::getOptionsFor ("MidiChannels"), Settings::getMidiChannelNames());
    // An empty list is the answer for a key without fixed choices, whether its value is a text
    // like "Name" or a number like "CodeFontSize".
    EXPECT_TRUE (Settings::getOptionsFor ("Name").isEmpty());
    EXPECT_TRUE (Settings::getOptionsFor ("CodeFontSize").isEmpty());

    const auto channels = Settings::getMidiChannelNames();
    // The index of a name is also its bit in the channel word: index 0 is "All channels" with the
    // word 1, and index 3 is "Channel 3" with the word 1 << 3 = 8. Reordering this list would
    // change what a stored word means.
    ASSERT_EQ (channels.size(), 17);
    EXPECT_EQ (channels[0], "All channels");
    EXPECT_EQ (channels[1], "Channel 1");
    EXPECT_EQ (channels[16], "Channel 16");

    // Kinds: nine keys name files or folders, one of them a file.
    std::set<juce::String> fileIds, files, toggleLists;

    // The whole key set is asked, not just the expected keys, so a further key that wrongly counts
    // as a file or folder makes the comparison below fail too.
    for (const auto& key : allKeys())
    {
        if (Settings::isFileId (juce::Identifier (key)))
            fileIds.insert (key);
        if (Settings::namesFile (juce::Identifier (key)))
            files.insert (key);
    }

    for (const auto* key : { "MidiInput", "MidiChannels", "Device", "Name" })
        if (Settings::isToggleListEntry (key))
            toggleLists.insert (key);

    EXPECT_EQ (fileIds, (std::set<juce::String> { "VantorPath", "GlobalScriptPath", "RedirectSampleFolder", "CustomNodePath", "FaustPath",
                                                   "DefaultProjectFolder", "GlobalSamplePath", "ExternalEditorPath", "DocRepository" }));
    // A key in this set is in the larger one as well: isFileId covers files and folders, and
    // namesFile separates the file from the folders.
    EXPECT_EQ (files, (std::set<juce::String> { "ExternalEditorPath" }));
    EXPECT_EQ (toggleLists, (std::set<juce::String> { "MidiInput" }));

    // Files.
    const auto deviceFile = machine.appData().getChildFile ("DeviceSettings.xml");
    // Audio and MIDI settings share one file, so the loader has to look at the type of the root
    // element before it takes the content for either of them.
    EXPECT_EQ (Settings::Data::getFileForSetting ("AudioSettings"), deviceFile);
    EXPECT_EQ (Settings::Data::getFileForSetting ("MidiSettings"), deviceFile);
    EXPECT_EQ (Settings::Data::getFileForSetting ("GeneralSettings"), machine.appData().getChildFile ("GeneralSettings.xml"));
    // A default-constructed juce::File stands for a category that has no file of its own here.
    EXPECT_EQ (Settings::Data::getFileForSetting ("OtherSettings"), juce::File());
    EXPECT_EQ (Settings::Data::getFileForSetting ("ProjectSettings"), juce::File());

    // The XML of "ProjectSettings" leaves the redirected sample folder out;
    // other categories are copied whole.
    juce::ValueTree project ("ProjectSettings");
    data.addMissingSettings (project);
    const auto projectXml = Settings::createXmlFromSettings (project);
    ASSERT_NE (projectXml, nullptr);
    // 39 is the list's 40 keys less "RedirectSampleFolder".
    EXPECT_EQ (projectXml->getNumChildElements(), 39);
    EXPECT_EQ (projectXml->getChildByName ("RedirectSampleFolder"), nullptr);
    EXPECT_NE (projectXml->getChildByName ("VST3Category"), nullptr);
    EXPECT_TRUE (project.getChildWithName ("RedirectSampleFolder").isValid()) << "the tree itself keeps it";
    // The round trip through XML has to give back the same type, children and properties, which
    // shows that nothing was left out of this category.
    EXPECT_TRUE (juce::ValueTree::fromXml (*Settings::createXmlFromSettings (other)).isEquivalentTo (other));
}

//==============================================================================
// The one read access: the first category that holds the key, "Yes" and "No"
// as booleans (exactly those texts), the default otherwise.
TEST (VantorSettingsData, ASettingIsReadFromTheFirstCategoryThatHoldsIt)
{
    FreshMachine machine;
    Settings::Data data (nullptr);

    {
        // The tree is changed under its write lock, and the enclosing block releases the lock
        // before the reads further down.
        const juce::ScopedWriteLock sl (data.getTreeLock());
        // ValueTree objects are handles to shared data, so changes made through these locals land
        // in the settings object without being stored back.
        auto root = data.getValueTree();
        auto other = root.getChildWithName ("OtherSettings");
        auto audio = root.getChildWithName ("AudioSettings");
        ASSERT_TRUE (other.isValid() && audio.isValid());

        // Removing the value first means that a void argument leaves a child without a "value"
        // property. That is how "NoValue" becomes a key that is present but holds nothing.
        const auto put = [] (juce::ValueTree category, const juce::Identifier& key, const juce::var& value)
        {
            auto child = category.getOrCreateChildWithName (key, nullptr);
            child.removeProperty ("value", nullptr);

            if (! value.isVoid())
                child.setProperty ("value", value, nullptr);
        };

        put (other, "FlagYes", "Yes");
        put (other, "FlagNo", "No");
        put (other, "LowerYes", "yes");
        put (other, "Twice", "first");
        put (audio, "Twice", "second");
        put (audio, "OnlyLater", 3);
        put (other, "NoValue", {});
    }

    struct Case
    {
        const char* key;
        juce::String answer;
    };

    // "Twice" is in both "OtherSettings" and "AudioSettings" and answers "first", since
    // "OtherSettings" is child 0. "LowerYes" stays a text because the match on "Yes" is exact,
    // including its case.
    const Case cases[] = {
        { "FlagYes", "bool true" },
        { "FlagNo", "bool false" },
        { "LowerYes", "text \"yes\"" },
        { "Twice", "text \"first\"" },
        { "OnlyLater", "int 3" },
        { "EnableCallstack", "bool false" },   // no category holds it: its default "No"
        { "CompileTimeout", "double 5.000" },
        { "NoSuchSetting", "void" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (data.getSetting (c.key)), c.answer) << c.key;

    // Undefined and void tell two situations apart: here the key was found without a value, while
    // "NoSuchSetting" above was not found and has no default. The first does not fall back to a
    // default.
    EXPECT_TRUE (data.getSetting ("NoValue").isUndefined());
}

//==============================================================================
// What a category file may hold: a stored device setup never turns into
// keys; a damaged, truncated, too deeply nested or too large file counts as
// missing; a file of another category is not taken for this one.
TEST (VantorSettingsData, CategoryFilesAreReadThroughTheCheckedReader)
{
    FreshMachine machine;
    // The output stream below can create the file but not the folder it lies in.
    machine.appData().createDirectory();
    const auto deviceFile = machine.appData().getChildFile ("DeviceSettings.xml");
    const juce::String stored = "<AudioSettings><Driver value=\"Stored Driver\"/></AudioSettings>";

    // The nested elements carry the right category name and are closed properly, so the depth of
    // 300 is the one reason to refuse this text.
    juce::String deep;
    for (int i = 0; i < 300; ++i)
        deep << "<AudioSettings>";
    for (int i = 0; i < 300; ++i)
        deep << "</AudioSettings>";

    struct Case
    {
        const char* name;
        juce::String text;
        // Blanks after the root element leave the XML well formed, so a padded case can fail on
        // its size alone.
        size_t padding; // blanks after the text
        const char* driver;
    };

    // The text cut at 30 characters ends just after the opening quote of the driver's value. With
    // padding equal to the bound, the file is larger than the bound by the length of the stored
    // text, 62 bytes. An empty driver means that the file must count as missing.
    const Case cases[] = {
        { "a category tree", stored, 0, "Stored Driver" },
        { "a device setup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:0\"/>", 0, "" },
        { "no XML", "garbage \x01\x02 <<", 0, "" },
        { "cut short", stored.substring (0, 30), 0, "" },
        { "nested too deeply", deep, 0, "" },
        { "larger than the bound", stored, Settings::maxSettingsFileBytes, "" },
        { "100 MB", stored, 100u << 20, "" },
        { "another category", "<OtherSettings><Driver value=\"Stored Driver\"/></OtherSettings>", 0, "" },
    };

    for (const auto& c : cases)
    {
        {
            // A juce::FileOutputStream appends to an existing file, so the previous case's content
            // has to be deleted first. The enclosing block closes the stream, which puts the bytes
            // on disk before the settings object reads them.
            deviceFile.deleteFile();
            juce::FileOutputStream out (deviceFile);
            out.writeText (c.text, false, false, nullptr);
            out.writeRepeatedByte (' ', c.padding);
        }

        Settings::Data data (nullptr);
        const auto root = data.getValueTree();
        ASSERT_EQ (root.getNumChildren(), 3) << c.name;
        EXPECT_EQ (root.getChild (1).getType().toString(), "AudioSettings") << c.name;
        EXPECT_EQ (root.getChild (2).getType().toString(), "MidiSettings") << c.name;
        // This category comes from the same file, yet an "AudioSettings" tree in it must not show
        // up here.
        EXPECT_EQ (root.getChild (2).getNumChildren(), 0) << c.name;
        EXPECT_EQ (root.getChild (0).getNumChildren(), 10) << c.name << ": the other category keeps its keys";
        EXPECT_EQ (data.getSetting ("Driver").toString(), c.driver) << c.name;
        // One child when the stored driver was accepted, none otherwise: a refused file leaves an
        // empty category behind, not a partly filled one.
        EXPECT_EQ (root.getChild (1).getNumChildren(), juce::String (c.driver).isEmpty() ? 0 : 1) << c.name;

        // Reloading gives the same tree.
        const auto before = root.createCopy();
        // Loading again must replace the tree's content rather than add to it, or the children
        // would double.
        data.loadAllSettingsFromFiles();
        EXPECT_TRUE (data.getValueTree().isEquivalentTo (before)) << c.name;
    }

    deviceFile.deleteFile();

    // The stored device setup as an element.
    const auto setup = juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\"/>");
    // An element that holds a device setup becomes an empty category for the two types that share
    // the device file. For another type the element is converted as it stands and keeps its own
    // name.
    EXPECT_TRUE (Settings::loadValueTreeFromXml (*setup, "AudioSettings").isEquivalentTo (juce::ValueTree ("AudioSettings")));
    EXPECT_TRUE (Settings::loadValueTreeFromXml (*setup, "MidiSettings").isEquivalentTo (juce::ValueTree ("MidiSettings")));
    EXPECT_EQ (Settings::loadValueTreeFromXml (*setup, "OtherSettings").getType().toString(), "DEVICESETUP");
    // The loader reports a missing file with an invalid tree. The settings object then supplies an
    // empty category, which is why the loop above still finds three children.
    EXPECT_FALSE (Settings::loadValueTreeFromFile (deviceFile, "AudioSettings").isValid()) << "a missing file";
}

//==============================================================================
TEST (VantorSettingsData, NewValuesAreCheckedByTheirKeysRules)
{
    FreshMachine machine;
    Settings::Data data (nullptr);

    // The folder rules look at the disk, so one folder really has to exist. Its child "missing" is
    // never created and serves as the opposite case.
    const auto existing = machine.home.getChildFile ("scripts-here");
    existing.createDirectory();

    // The messages are compared letter for letter, line breaks included, so a change of wording
    // has to be made here too.
    const juce::String autosave = "The autosave interval must be between 1 and 30 minutes";
    const juce::String version = "The version number is not a valid semantic version number. Use something like 1.0.0.\n This is required "
                                 "for the user presets to detect whether it should ask for updating the presets after a version bump.";
    const juce::String code = "The code doesn't match the required formula. Use something like 'Abcd'\nThis is required for exported AU "
                              "plugins to pass the AU validation.";
    const juce::String exotic = "Illegal Project name\nThe Project name must not contain exotic characters";
    const juce::String empty = "The project name / company name must not be empty";

    struct Case
    {
        const char* key;
        juce::var value;
        juce::String message; // empty: passes
    };

    // The interval check accepts 1 and 29.9 but refuses 30. The text "1e400" is beyond the range
    // of a double, and 1e-320 is a tiny positive number below 1. A leading "v" is allowed before
    // three numeric parts, but two or four parts are not. The two codes need four characters with
    // a capital in front, and "ABCD" shows that further capitals are refused. "CodeFontSize" has
    // no rule here, since its value is brought into range when it is applied.
    const Case cases[] = {
        { "AutosaveInterval", 5, {} },
        { "AutosaveInterval", "1", {} },
        { "AutosaveInterval", 29.9, {} },
        { "AutosaveInterval", 30, autosave },
        { "AutosaveInterval", 0, autosave },
        { "AutosaveInterval", "abc", autosave },
        { "AutosaveInterval", 1e-320, autosave },
        { "AutosaveInterval", "1e400", autosave },
        { "AutosaveInterval", juce::var(), autosave },
        { "Version", "v1.0.0", {} },
        { "Version", "2.13.0", {} },
        { "Version", "1.0", version },
        { "Version", "1.0.0.0", version },
        { "BundleIdentifier", "com.company.product", {} },
        { "BundleIdentifier", "com.my_company.product2", {} },
        { "BundleIdentifier", "org.company.product", "BundleIdentifier doesn't match the required format." },
        { "BundleIdentifier", "com.company", "BundleIdentifier doesn't match the required format." },
        { "AppGroupID", "group.company.product", {} },
        { "AppGroupID", "com.company.product", "AppGroupID doesn't match the required format." },
        { "PluginCode", "Abcd", {} },
        { "PluginCode", "ABCD", code },
        { "PluginCode", "Abc", code },
        { "PluginCode", "Abcde", code },
        { "CompanyCode", "abcd", code },
        { "Name", "My Product 2", {} },
        { "Name", "", empty },
        { "Name", "a.b", exotic },
        { "Company", juce::String (juce::CharPointer_UTF8 ("\xc3\x9cmlaut")), exotic },
        { "GlobalScriptPath", existing.getFullPathName(), {} },
        { "GlobalScriptPath", existing.getChildFile ("missing").getFullPathName(), "The global script folder is not a valid directory" },
        { "GlobalScriptPath", "relative/path", "The global script folder is not a valid directory" },
        { "VantorPath", existing.getFullPathName(), "The Vantor path does not contain the Vantor source code" },
        { "VantorPath", existing.getChildFile ("missing").getFullPathName(), "The Vantor path is not a valid directory" },
        { "CodeFontSize", "anything", {} },
        { "NoSuchKey", juce::var(), {} },
    };

    for (const auto& c : cases)
    {
        // A passing juce::Result has an empty error text, so the empty message in the table serves
        // both comparisons below.
        const auto r = data.checkInput (c.key, c.value);
        EXPECT_EQ (r.wasOk(), c.message.isEmpty()) << c.key << " " << c.value.toString();
        EXPECT_EQ (r.getErrorMessage(), c.message) << c.key << " " << c.value.toString();
    }

    // This comes after the table because the table expects the same path to be refused while the
    // folder is absent. With "va_core" inside, the path counts as source code.
    existing.getChildFile ("va_core").createDirectory();
    EXPECT_TRUE (data.checkInput ("VantorPath", existing.getFullPathName()).wasOk());
}

//==============================================================================
// A changed value reaches the running engine.
class SettingsApplication : public ::testing::Test
{
protected:
    // The reference belongs to the processor and is valid only as long as the fixture's processor
    // lives.
    Settings::Data& settings() { return *processor->getSettingsObject(); }

    // Stores the value (adding the key to "OtherSettings" when no category
    // holds it) and tells the settings object.
    void change (const juce::Identifier& key, const juce::var& value)
    {
        // The value is stored before the notification, because parts of the engine read it back
        // from the tree, as getCodeFontSize does. setSetting answers false when no category holds
        // the key, and the key is then added so that later calls find it.
        if (! settings().setSetting (key, value))
        {
            // The lock is limited to this branch and is released before settingWasChanged runs the
            // engine's reactions.
            const juce::ScopedWriteLock sl (settings().getTreeLock());
            juce::ValueTree child (key);
            child.setProperty ("value", value, nullptr);
            settings().getValueTree().getChildWithName ("OtherSettings").appendChild (child, nullptr);
        }

        settings().settingWasChanged (key, value);
    }

    // The order of these members matters. The machine and the dialog handler are in place before
    // the processor is created, and since members are destroyed in reverse, the processor goes
    // first while both are still there.
    FreshMachine machine;
    test::RecordingDialogs dialogs;
    platform::ScopedDialogHandler dialogScope { dialogs };
    std::unique_ptr<FrontendProcessor> processor = test::createProcessor();
};

TEST_F (SettingsApplication, AutosaveScaleChannelsFontCallStackDebugLoggingAndTheExpansionLink)
{
    auto& saver = processor->getAutoSaver();

    // The order makes the fallback visible: 0 comes after 30 and gives 5, so an unusable value
    // leads to the default and not to the interval used before. "abc" after 12 shows the same for
    // a text.
    const std::pair<juce::var, int> intervals[] = { { 30, 30 }, { 0, 5 }, { 31, 5 }, { 12, 12 }, { "abc", 5 } };

    for (const auto& [stored, minutes] : intervals)
    {
        change ("AutosaveInterval", stored);
        EXPECT_TRUE (saver.isTimerRunning()) << stored.toString();
        // The timer counts in milliseconds: 12 minutes are 720000.
        EXPECT_EQ (saver.getTimerInterval(), minutes * 60000) << stored.toString();
    }

    change ("EnableAutosave", "No");
    EXPECT_FALSE (saver.isTimerRunning());
    change ("EnableAutosave", "Yes");
    EXPECT_TRUE (saver.isTimerRunning());

    // The desktop's scale: only 0.75 ... 1.5.
    auto& desktop = juce::Desktop::getInstance();
    // The desktop object is shared by the whole process, so its scale is kept here and put back
    // after the loop for the tests that follow.
    const auto scaleBefore = desktop.getGlobalScaleFactor();
    // A refused text keeps the factor set before it, so the order counts: "200%" and "abc" stay at
    // the 1.5 from "150%", and "74%" stays at 0.75. The percentage is cut to a whole number, so
    // "125.9%" gives 1.25.
    const std::pair<const char*, float> scales[] = { { "150%", 1.5f }, { "200%", 1.5f }, { "abc", 1.5f }, { "75%", 0.75f },
                                                     { "74%", 0.75f }, { "125.9%", 1.25f } };

    for (const auto& [text, factor] : scales)
    {
        change ("GlobalVantorScaleFactor", text);
        EXPECT_FLOAT_EQ (desktop.getGlobalScaleFactor(), factor) << text;
    }

    desktop.setGlobalScaleFactor (scaleBefore);

    // The root chain's channel word, and the machine's word that new
    // instances start with.
    const std::pair<const char*, int> channels[] = { { "Channel 3", 8 }, { "All channels", 1 }, { "Channel 16", 1 << 16 },
                                                     { "No such channel", 0 } };

    for (const auto& [text, word] : channels)
    {
        change ("MidiChannels", text);
        EXPECT_EQ (processor->getRootChain()->getActiveChannelData()->exportData(), word) << text;
        EXPECT_EQ (processor->getChannelData(), word) << text;
    }

    // The machine's word goes into this process's settings file with the
    // instance: every channel again for the tests after this one.
    change ("MidiChannels", "All channels");

    // A stored code font size of any magnitude gives a size the editors can
    // lay out.
    {
        // The value goes straight into the tree without settingWasChanged, as if it had been
        // loaded, so the getter alone has to bring it into range.
        const juce::ScopedWriteLock sl (settings().getTreeLock());
        juce::ValueTree stored ("CodeFontSize");
        stored.setProperty ("value", 1.0e30, nullptr);
        settings().getValueTree().getChildWithName ("OtherSettings").appendChild (stored, nullptr);
    }
    EXPECT_FLOAT_EQ (processor->getCodeFontSize(), 1000.0f) << "a stored 1e30";
    settings().setSetting ("CodeFontSize", -3.0);
    // Values outside the range are not treated alike: one that is too large becomes the upper end,
    // 1000, while a negative one becomes 14 and not the smallest size.
    EXPECT_FLOAT_EQ (processor->getCodeFontSize(), 14.0f) << "a stored -3";

    // The code font size reaches its listeners.
    struct FontListener
    {
        // The macro lets the listener be held by a weak reference, and the callback receives the
        // listener as its argument instead of capturing it.
        std::vector<float> sizes;
        JUCE_DECLARE_WEAK_REFERENCEABLE (FontListener)
    } fontListener;

    processor->getCodeFontSizeBroadcaster().addListener (fontListener, [] (FontListener& l, float size) { l.sizes.push_back (size); }, false);
    change ("CodeFontSize", 20.0);
    // Registering makes no call of its own, or the list would begin with a size from before this
    // change.
    EXPECT_EQ (fontListener.sizes, std::vector<float> ({ 20.0f }));
    EXPECT_FLOAT_EQ (processor->getCodeFontSize(), 20.0f);
    change ("CodeFontSize", "no number");
    // The listener is told even though the size stays the same, so listeners must cope with
    // repeated values.
    EXPECT_EQ (fontListener.sizes, std::vector<float> ({ 20.0f, 20.0f })) << "a text without a number keeps the size";

    // Entered sizes beyond the editors' range are told as the size applied.
    change ("CodeFontSize", 1.0e30);
    change ("CodeFontSize", -5.0);
    change ("CodeFontSize", "inf");
    // The three new entries are 1000 for 1e30, 14 for -5 and 14 for "inf". Listeners get the size
    // after the range was applied, never the number that was entered.
    EXPECT_EQ (fontListener.sizes, std::vector<float> ({ 20.0f, 20.0f, 1000.0f, 14.0f, 14.0f }));
    EXPECT_FLOAT_EQ (processor->getCodeFontSize(), 14.0f);
    change ("CodeFontSize", 20.0);

    // Every script processor's call-stack flag.
    juce::Array<JavascriptProcessor*> scripts;
    // The iterator walks the processors below the root chain and answers null at the end, which
    // ends the loop. The cast then keeps those that run scripts.
    ProcessorIterator<Processor> it (processor->getRootChain());

    while (auto* p = it.getNextProcessor())
        if (auto* jp = dynamic_cast<JavascriptProcessor*> (p))
            scripts.add (jp);

    // With an empty list the loops below would check nothing and still pass, so the test stops
    // here.
    ASSERT_FALSE (scripts.isEmpty()) << "the product's interface script";

    // Switching on and then off shows that the flag follows the setting in both directions,
    // whatever it was at the start.
    for (const auto* value : { "Yes", "No" })
    {
        change ("EnableCallstack", value);

        for (auto* jp : scripts)
            EXPECT_EQ (jp->isCallStackEnabled(), juce::String (value) == "Yes") << value;
    }

    // The debug logger's run.
    auto& logger = processor->getDebugLogger();
    change ("EnableDebugMode", "Yes");
    EXPECT_TRUE (logger.isLogging());
    // The default of this key follows the logger's state: while it is logging the default is the
    // text "Yes". getDefaultSetting returns the plain text, and the boolean form comes from
    // getSetting.
    EXPECT_EQ (describe (settings().getDefaultSetting ("EnableDebugMode")), "text \"Yes\"");
    // A real boolean has to work as well as the text "No".
    change ("EnableDebugMode", false);
    EXPECT_FALSE (logger.isEnabled());

    // The expansion folder's link in the per-user folder of company and name.
    const auto linkFile = machine.config().getChildFile ("My Company/Expansions/LinkWindows");
    change ("LinkExpansionsToProject", "Yes");
    ASSERT_TRUE (linkFile.existsAsFile());
    // The link is a small text file whose whole content is the path of the expansion folder, with
    // no line break added.
    EXPECT_EQ (linkFile.loadFileAsString(), processor->getExpansionHandler().getExpansionFolder().getFullPathName());
    change ("LinkExpansionsToProject", "No");
    EXPECT_FALSE (linkFile.existsAsFile());

    // A company name that would lead out of the folder writes nothing.
    change ("Company", "../..");
    change ("LinkExpansionsToProject", "Yes");
    // The file is looked for beside the home folder, outside the folders that the test machine set
    // up.
    EXPECT_FALSE (machine.home.getParentDirectory().getChildFile ("Expansions/LinkWindows").existsAsFile());

    // A company key without a value (read as undefined) names no folder:
    // the link lies directly in "Expansions", not in "undefined".
    {
        const juce::ScopedWriteLock sl (settings().getTreeLock());

        // A category without the key gives an invalid child, on which removeProperty does nothing,
        // so the loop needs no test. Going through the whole tree matters because a value left in
        // a later category would be easy to overlook.
        for (auto category : settings().getValueTree())
            category.getChildWithName ("Company").removeProperty ("value", nullptr);
    }

    // The checks below mean something only if the key is present but has no value, so that state
    // is confirmed first.
    ASSERT_TRUE (settings().getSetting ("Company").isUndefined());
    change ("LinkExpansionsToProject", "Yes");
    EXPECT_FALSE (machine.config().getChildFile ("undefined").exists());
    EXPECT_TRUE (machine.config().getChildFile ("Expansions/LinkWindows").existsAsFile());

    change ("AudioThreadGuardEnabled", "No");
    EXPECT_FALSE (processor->isAudioThreadGuardEnabled());

    // The dialog handler of the fixture records alerts for the whole test, so this covers the
    // refused company name and the unusable values above as well.
    EXPECT_TRUE (dialogs.alerts.empty());
}

TEST_F (SettingsApplication, InsideAHostTheDeviceKeysChangeNothingAndRaiseNoWindow)
{
    // A processor without a device manager is the case inside a host: the device keys have nothing
    // to act on. The check at the end makes sure that none was created on the way.
    ASSERT_EQ (processor->deviceManager, nullptr);

    // Counts the change messages of the settings object, to show that an ignored device key is not
    // announced to listeners either.
    struct ChangeCounter : public SafeChangeListener
    {
        void changeListenerCallback (SafeChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;

    settings().addChangeListener (&counter);

    const std::pair<const char*, juce::var> changes[] = { { "Driver", "ALSA" }, { "Device", "hw:0" }, { "Output", "Out 1 + 2" },
                                                          { "Samplerate", "48000" }, { "BufferSize", "256" }, { "MidiInput", 7 } };

    for (const auto& [key, value] : changes)
    {
        // The input check lets these values pass, so it is the application step that has to ignore
        // them.
        EXPECT_TRUE (settings().checkInput (key, value).wasOk()) << key;
        // This calls the notification directly and not change(), which would store the value. The
        // void answer on the next line therefore shows that nothing was stored and that there is
        // no device to ask.
        settings().settingWasChanged (key, value);
        EXPECT_TRUE (settings().getSetting (key).isVoid()) << key << ": no device default";
    }

    // Change messages may arrive later through the message loop, so the loop gets time to run
    // before the count is read.
    test::pumpFor (50);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_TRUE (dialogs.alerts.empty());
    EXPECT_EQ (processor->deviceManager, nullptr);
    EXPECT_FALSE (Settings::Data::getFileForSetting ("AudioSettings").existsAsFile());

    // The counter is a local object while the settings object belongs to the fixture and lives
    // longer, so the counter has to be taken off before it goes out of scope.
    settings().removeChangeListener (&counter);

    // "UseOpenGL" only shows its message.
    settings().settingWasChanged ("UseOpenGL", "Yes");
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Reopen Vantor window");
    // The renderer is not switched while the window is open, hence the message that asks for
    // reopening it.
    EXPECT_FALSE (processor->isUsingOpenGL());

    // The MIDI channel default follows the settings' channel word.
    // The word's bits: a negative word has bit 31 set, beyond the names.
    const std::pair<int, const char*> words[] = { { 1, "All channels" }, { 8, "Channel 3" }, { 1 << 16, "Channel 16" }, { 0, "" },
                                                  { (1 << 16) | 1, "Channel 16" }, { -1, "" }, { -2, "" },
                                                  { std::numeric_limits<int>::min(), "" } };

    // The highest set bit picks the name: 8 has bit 3 and gives "Channel 3", and (1 << 16) | 1
    // gives "Channel 16" although bit 0 is set too. Bit 31 of a negative word lies past the 17
    // names, and 0 has no bit, so both give an empty text and no read outside the list.
    for (const auto& [word, text] : words)
    {
        processor->setChannelData (word);
        // With a processor behind the settings the answer is a text even when it is empty, unlike
        // the void that a settings object without a controller gives.
        EXPECT_EQ (describe (settings().getSetting ("MidiChannels")), "text \"" + juce::String (text) + "\"") << word;
    }
}

//==============================================================================
TEST (VantorSettingsHelp, EveryKeyWithATextAnswersItsHeadingAndItsLines)
{
    // A help text is the heading mark, the display name and a line break, followed by the
    // description and a closing line break. The heading thus changes with getPrettyName.
    EXPECT_EQ (Settings::getHelpText ("Device"), "### Device\nThe sound card that is used to output the sound\n");
    EXPECT_EQ (Settings::getHelpText ("AutosaveInterval"),
               "### Autosave Interval\nThe interval for the autosaver in minutes. This must be a number between `1` and `30`.\n");
    EXPECT_EQ (Settings::getHelpText ("UseOpenGL"),
               "### Use Open GL\nEnable this in order to use OpenGL for the UI rendering of the Vantor app. This might drastically "
               "accelerate the UI performance, so if you have a laggy UI in Vantor, try this option\n> Be aware that this does not "
               "affect whether your compiled project uses OpenGL (as this can be defined separately).\n");

    // A known key without a description and an unknown key answer alike, with an empty text and no
    // bare heading.
    for (const auto* key : { "AddFade", "CompanyURL", "CompanyCopyright", "ExtraDefinitionsNetworkDll", "NoSuchKey" })
        EXPECT_EQ (Settings::getHelpText (key), "") << key;

    // Exactly 85 keys answer a text: the listed keys but four, "ExportSetup"
    // and the seven audio and MIDI keys.
    int answered = 0;
    auto candidates = allKeys();

    // These keys are added by hand because the key lists of the audio and MIDI categories are
    // empty, so allKeys() cannot supply them.
    for (const auto* k : { "BufferSize", "Device", "Driver", "Output", "Samplerate", "MidiChannels", "MidiInput" })
        candidates.insert (k);

    for (const auto& key : candidates)
    {
        const auto text = Settings::getHelpText (juce::Identifier (key));

        if (text.isEmpty())
            continue;

        ++answered;
        EXPECT_TRUE (text.startsWith ("### " + Settings::getPrettyName (juce::Identifier (key)) + "\n")) << key;
        EXPECT_TRUE (text.endsWithChar ('\n')) << key;
        // The 6 stands for the four characters of "### " and two line breaks. For "Device" a
        // heading with an empty line below would have 12 characters, so a longer text is required.
        EXPECT_GT (text.length(), 6 + key.length()) << key << ": a text below the heading";
    }

    EXPECT_EQ (answered, 85);
    // The list of keys with a text must agree with the count found by asking, so neither can gain
    // or lose a key unnoticed.
    EXPECT_EQ (Settings::getKeysWithHelpText().size(), 85);
    EXPECT_TRUE (Settings::getHelpText ("VST3Support").startsWith ("### VST3 Support\n"));
    EXPECT_TRUE (Settings::getHelpText ("UUID").startsWith ("### UUID\n"));
}

//==============================================================================
// The plug-in object as a host builds it, in a product folder with a damaged
// "DeviceSettings.xml" and a "GeneralSettings.xml" of garbage: the settings
// answer their defaults, and the device file is left byte for byte.
TEST (VantorSettingsData, APlugInWithDamagedSettingsFilesAnswersTheDefaults)
{
    FreshMachine machine;
    machine.appData().createDirectory();
    const auto deviceFile = machine.appData().getChildFile ("DeviceSettings.xml");
    const auto generalFile = machine.appData().getChildFile ("GeneralSettings.xml");
    // The text breaks off inside an attribute value, so it is not well-formed XML even though it
    // starts like a real device setup.
    ASSERT_TRUE (deviceFile.replaceWithText ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:0"));
    // The channel number is far too large for an int. If the reader skipped the leading bytes and
    // took the element, the channel word checked below could differ from 1.
    ASSERT_TRUE (generalFile.replaceWithText ("\x01\x02 garbage <GLOBAL_SETTINGS MIDI_CHANNELS=\"99999999999999999999999\"/>"));

    juce::MemoryBlock deviceBytes;
    // The bytes are taken before the processor exists, so a write during its construction would be
    // noticed.
    ASSERT_TRUE (deviceFile.loadFileAsData (deviceBytes));

    {
        // The block destroys the processor before the file is read again, so the comparison also
        // covers whatever is written during shutdown.
        const auto processor = test::createProcessor();
        auto* settings = processor->getSettingsObject();
        ASSERT_NE (settings, nullptr);
        // The word 1 is bit 0, "All channels", which a new instance starts with when no stored
        // word could be read.
        EXPECT_EQ (processor->getChannelData(), 1) << "the garbage was not read";

        const auto other = settings->getValueTree().getChildWithName ("OtherSettings");
        ASSERT_EQ (other.getNumChildren(), 10);

        // readSetting without a tree owner supplies the expected answers in the same form as
        // getSetting, with "Yes" and "No" already turned into booleans, so both sides can be
        // compared by kind.
        for (const auto& key : Settings::Data::getKeysOf ("OtherSettings"))
            EXPECT_EQ (describe (settings->getSetting (key)), describe (Settings::Data::readSetting (nullptr, key))) << key.toString();

        EXPECT_EQ (settings->getValueTree().getChildWithName ("AudioSettings").getNumChildren(), 0);
    }

    juce::MemoryBlock after;
    // The file has to exist and load again, so deleting the damaged file would fail here just as
    // rewriting it would fail on the next line.
    ASSERT_TRUE (deviceFile.loadFileAsData (after));
    EXPECT_TRUE (after == deviceBytes);
}
