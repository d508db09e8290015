/*
 * Keeps the settings as a tree with one child per category, below it one child per key, whose
 * "value" property holds the setting, and connects that tree to its XML files, to built-in
 * defaults and to the running engine. Construction puts empty categories into the tree, then loads
 * them from file and fills the gaps from a static key table. Reading falls back to the default
 * when the tree lacks a key. Storing, checking and applying a value are three separate calls:
 * setSetting writes the tree, checkInput judges a value and settingWasChanged hands it to the
 * engine. The tree lock guards reads and writes of the tree.
 */
#include "frontend/settings/VantorSettings.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/FrontendHandler.h"
#include "frontend/controller/MainController.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/processor/AudioProcessorDriver.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "core/files/ChildFiles.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FileHandlerBase.h"
#include "core/tree/midi/MidiChannelFilterData.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/presets/AutoSaver.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/infrastructure/RegexFunctions.h"
#include "ui/infrastructure/SemanticVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vantor::VantorSettings
{

namespace
{

namespace Categories
{
// These names serve as tree types and as the root tags expected in the files, and they have to
// equal the category column of the key table, which getKeysOf compares as text. Having a name here
// does not put a category into the tree; that takes an entry in Data::getAllIds.
const juce::Identifier project ("ProjectSettings");
const juce::Identifier user ("UserSettings");
const juce::Identifier compiler ("CompilerSettings");
const juce::Identifier scripting ("ScriptingSettings");
const juce::Identifier other ("OtherSettings");
const juce::Identifier expansion ("ExpansionSettings");
const juce::Identifier documentation ("DocSettings");
const juce::Identifier workbench ("OstrinWorkbenchSettings");
const juce::Identifier audio ("AudioSettings");
const juce::Identifier midi ("MidiSettings");
const juce::Identifier general ("GeneralSettings");
} // namespace Categories

// The property of a key's child that holds its setting; the same name is read back from the loaded
// XML, so changing it would orphan stored values.
const juce::Identifier valueId ("value");

//==============================================================================
// The key table: every key of every category's list in list order, with its
// default and the kind of its value.

enum class Default
{
    // None and an empty Text differ for callers: None yields a void value, Text with "" yields a
    // real, empty string.
    None,     // void
    Text,     // the text (may be empty)
    Integer,  // the text as a 32-bit integer
    Double,   // the text as a double
    Computed  // asked at run time (getDefaultSetting)
};

// The kind drives getOptionsFor, isFileId and namesFile. Choices by itself supplies no list: a key
// of that kind also needs its own branch in getOptionsFor, or it comes back without options.
enum class Kind
{
    Text,
    YesNo,
    Number,
    Folder,
    File,
    Choices
};

// One row of the key table. The default text is read for the kinds Text, Integer and Double; None
// and Computed ignore it.
struct KeyInfo
{
    const char* category;
    const char* key;
    Default defaultKind;
    const char* defaultText;
    Kind kind;
};

// Row order matters: getKeysOf returns a category's keys in this order, and keys missing from a
// loaded category are appended to it in the same order. A row added to a category of
// Data::getAllIds appears in the tree, with its default, at the next load.
constexpr KeyInfo keyTable[] = {
    { "ProjectSettings", "Name", Default::None, "", Kind::Text },
    { "ProjectSettings", "Version", Default::Text, "1.0.0", Kind::Text },
    { "ProjectSettings", "Description", Default::None, "", Kind::Text },
    { "ProjectSettings", "BundleIdentifier", Default::Text, "com.mycompany.product", Kind::Text },
    { "ProjectSettings", "PluginCode", Default::Text, "Abcd", Kind::Text },
    { "ProjectSettings", "EmbedAudioFiles", Default::Text, "Yes", Kind::YesNo },
    { "ProjectSettings", "EmbedImageFiles", Default::Text, "Yes", Kind::YesNo },
    { "ProjectSettings", "SupportFullDynamicsVLAC", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "AdditionalDspLibraries", Default::None, "", Kind::Text },
    { "ProjectSettings", "OSXStaticLibs", Default::None, "", Kind::Text },
    { "ProjectSettings", "WindowsStaticLibFolder", Default::None, "", Kind::Text },
    { "ProjectSettings", "ExtraDefinitionsWindows", Default::None, "", Kind::Text },
    { "ProjectSettings", "ExtraDefinitionsOSX", Default::None, "", Kind::Text },
    { "ProjectSettings", "ExtraDefinitionsIOS", Default::None, "", Kind::Text },
    { "ProjectSettings", "ExtraDefinitionsLinux", Default::None, "", Kind::Text },
    { "ProjectSettings", "ExtraDefinitionsNetworkDll", Default::None, "", Kind::Text },
    { "ProjectSettings", "AppGroupID", Default::None, "", Kind::Text },
    { "ProjectSettings", "RedirectSampleFolder", Default::None, "", Kind::Folder },
    { "ProjectSettings", "AAXCategoryFX", Default::Text, "AAX_ePlugInCategory_Modulation", Kind::Choices },
    { "ProjectSettings", "VST3Category", Default::Text, "", Kind::Choices },
    { "ProjectSettings", "SupportMonoFX", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "EnableMidiInputFX", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "EnableMidiOut", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "EnableSoundGeneratorsFX", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "VST3Support", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "UseRawFrontend", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "ExpansionType", Default::Text, "Disabled", Kind::Choices },
    { "ProjectSettings", "LinkExpansionsToProject", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "ReadOnlyFactoryPresets", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "ForceStereoOutput", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "AdminPermissions", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "EmbedUserPresets", Default::Text, "Yes", Kind::YesNo },
    { "ProjectSettings", "OverwriteOldUserPresets", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "EnableGlobalPreprocessor", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "UseGlobalAppDataFolderWindows", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "UseGlobalAppDataFolderMacOS", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "DefaultUserPreset", Default::None, "", Kind::Text },
    { "ProjectSettings", "CompileWithPerfetto", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "CompileWithDebugSymbols", Default::Text, "No", Kind::YesNo },
    { "ProjectSettings", "IncludeLorisInFrontend", Default::Text, "No", Kind::YesNo },

    { "UserSettings", "Company", Default::Text, "My Company", Kind::Text },
    { "UserSettings", "CompanyCode", Default::Text, "Abcd", Kind::Text },
    { "UserSettings", "CompanyURL", Default::Text, "https://www.example.com", Kind::Text },
    { "UserSettings", "CompanyCopyright", Default::Text, "(c) My Company", Kind::Text },
    { "UserSettings", "TeamDevelopmentID", Default::None, "", Kind::Text },

    { "CompilerSettings", "VantorPath", Default::None, "", Kind::Folder },
    { "CompilerSettings", "VisualStudioVersion", Default::Text, "Visual Studio 2017", Kind::Choices },
    { "CompilerSettings", "UseIPP", Default::Text, "Yes", Kind::YesNo },
    { "CompilerSettings", "LegacyCPUSupport", Default::Text, "No", Kind::YesNo },
    { "CompilerSettings", "RebuildPoolFiles", Default::Text, "Yes", Kind::YesNo },
    { "CompilerSettings", "Support32BitMacOS", Default::Text, "Yes", Kind::YesNo },
    { "CompilerSettings", "CustomNodePath", Default::None, "", Kind::Folder },
    { "CompilerSettings", "FaustPath", Default::None, "", Kind::Folder },
    { "CompilerSettings", "FaustExternalEditor", Default::Text, "No", Kind::YesNo },
    { "CompilerSettings", "EnableLoris", Default::Text, "No", Kind::YesNo },
    { "CompilerSettings", "DefaultProjectFolder", Default::Computed, "", Kind::Folder },

    { "ScriptingSettings", "EnableCallstack", Default::Text, "No", Kind::YesNo },
    { "ScriptingSettings", "EnableOptimizations", Default::Text, "No", Kind::YesNo },
    { "ScriptingSettings", "GlobalScriptPath", Default::Computed, "", Kind::Folder },
    { "ScriptingSettings", "CompileTimeout", Default::Double, "5.0", Kind::Number },
    { "ScriptingSettings", "CodeFontSize", Default::Double, "17.0", Kind::Number },
    { "ScriptingSettings", "EnableDebugMode", Default::Computed, "", Kind::YesNo },
    { "ScriptingSettings", "SaveConnectedFilesOnCompile", Default::Text, "No", Kind::YesNo },
    { "ScriptingSettings", "EnableMousePositioning", Default::Text, "Yes", Kind::YesNo },
    { "ScriptingSettings", "WarnIfUndefinedParameters", Default::Text, "Yes", Kind::YesNo },

    { "OtherSettings", "UseOpenGL", Default::Text, "No", Kind::YesNo },
    { "OtherSettings", "GlobalSamplePath", Default::Text, "", Kind::Folder },
    { "OtherSettings", "EnableAutosave", Default::Text, "Yes", Kind::YesNo },
    { "OtherSettings", "AutosaveInterval", Default::Integer, "5", Kind::Number },
    { "OtherSettings", "AudioThreadGuardEnabled", Default::Text, "Yes", Kind::YesNo },
    { "OtherSettings", "ExternalEditorPath", Default::Text, "", Kind::File },
    { "OtherSettings", "AutoShowWorkspace", Default::Text, "Yes", Kind::YesNo },
    { "OtherSettings", "EnableShaderLineNumbers", Default::None, "", Kind::YesNo },
    { "OtherSettings", "ShowWelcomeScreen", Default::Text, "Yes", Kind::YesNo },
    { "OtherSettings", "GlobalVantorScaleFactor", Default::Text, "100%", Kind::Choices },

    { "ExpansionSettings", "UUID", Default::None, "", Kind::Text },
    { "ExpansionSettings", "Tags", Default::None, "", Kind::Text },
    { "ExpansionSettings", "Description", Default::None, "", Kind::Text },

    { "DocSettings", "DocRepository", Default::Text, "", Kind::Folder },
    { "DocSettings", "RefreshOnStartup", Default::Text, "Yes", Kind::YesNo },

    { "OstrinWorkbenchSettings", "PlayOnRecompile", Default::Text, "Yes", Kind::YesNo },
    { "OstrinWorkbenchSettings", "AddFade", Default::Text, "Yes", Kind::YesNo },

    // In no category's list.
    { "", "ExportSetup", Default::Text, "No", Kind::YesNo },
};

// The first row of the key (keys compare by name: "Description" of the
// project and of an expansion share their default and kind).
const KeyInfo* findKey (const juce::Identifier& key)
{
    for (const auto& info : keyTable)
        if (key.toString() == info.key)
            return &info;

    return nullptr;
}

// Turns the exact texts "Yes" and "No" into booleans and passes everything else through, so "100%"
// stays a text and 5 stays a number. The comparison is case-sensitive: "yes" remains a string.
juce::var fromStoredText (const juce::var& v)
{
    if (v.isString())
    {
        if (v.toString() == "Yes")
            return true;

        if (v.toString() == "No")
            return false;
    }

    return v;
}

juce::StringArray yesNo() { return { "Yes", "No" }; }

// The cast gives null for a null controller as well as for one that is not a driver, so callers
// need a single null test.
AudioProcessorDriver* driverOf (MainController* mc)
{
    return dynamic_cast<AudioProcessorDriver*> (mc);
}

// The device part's value, or void without a device manager or player.
juce::var getDeviceDefault (MainController* mc, const juce::Identifier& key)
{
    auto* driver = driverOf (mc);

    // Device keys have no fixed default; without a manager and a player there is no state to
    // report, and void says so.
    if (driver == nullptr || driver->deviceManager == nullptr || driver->player == nullptr)
        return {};

    auto* manager = driver->deviceManager;
    // This can be null while the manager exists, when no device is open; the "Device" key then
    // reads "No Device".
    auto* device = manager->getCurrentAudioDevice();

    if (key == juce::Identifier ("Driver"))
        return manager->getCurrentAudioDeviceType();

    if (key == juce::Identifier ("Device"))
        return device != nullptr ? device->getName() : juce::String ("No Device");

    if (key == juce::Identifier ("Output"))
        return getCurrentOutputName (device);

    if (key == juce::Identifier ("Samplerate"))
        return driver->getCurrentSampleRate();

    if (key == juce::Identifier ("BufferSize"))
        return driver->getCurrentBufferSize();

    // The enabled inputs travel as one 64-bit word, one bit per input; bitsOf does the reverse
    // when the setting is applied.
    if (key == juce::Identifier ("MidiInput"))
        return (juce::int64) driver->getMidiInputState().toInt64();

    return {};
}

// The 64 bits of a stored bit set (a negative number has bit 63 set).
// BigInteger's own int64 constructor keeps the magnitude of a negative
// number instead, and overflows on the smallest one.
juce::BigInteger bitsOf (juce::int64 word)
{
    // The conversion to unsigned keeps the bit pattern and makes the later right shift fill with
    // zeros: -1 becomes 64 set bits, where a signed shift could smear the sign.
    const auto bits = (juce::uint64) word;
    juce::BigInteger set;
    // BigInteger takes at most 32 bits per call, hence two halves. For the word 4294967297 the
    // lower half is 1 and the upper half is 1, which sets bits 0 and 32.
    set.setBitRangeAsInt (0, 32, (juce::uint32) (bits & 0xffffffffu));
    set.setBitRangeAsInt (32, 32, (juce::uint32) (bits >> 32));
    return set;
}

// These keys have no row in the key table. Their default is the state of the open device, and
// settingWasChanged sends their changes to the driver.
bool isDeviceKey (const juce::Identifier& key)
{
    for (const auto* k : { "Driver", "Device", "Output", "Samplerate", "BufferSize", "MidiInput" })
        if (key.toString() == k)
            return true;

    return false;
}

// The default of a key for the controller (null: one without engine).
juce::var defaultFor (MainController* mc, const juce::Identifier& key)
{
    // Made once: an identifier made from text looks it up in JUCE's string
    // pool, under its lock (each instance asks for every key's default).
    static const juce::Identifier globalScriptPath ("GlobalScriptPath"), defaultProjectFolder ("DefaultProjectFolder"),
        enableDebugMode ("EnableDebugMode"), midiChannels ("MidiChannels");

    if (key == globalScriptPath)
    {
        const auto appData = FrontendHandler::getAppDataDirectory();

        // Without an application-data folder the answer is an empty text, not void, and nothing is
        // created on disk.
        if (appData == juce::File())
            return juce::String();

        const auto folder = appData.getChildFile ("scripts");

        // Asking for this default has a side effect: the folder is made when absent, so that the
        // returned path can pass the directory test in checkInput. The path is returned even if
        // creating it fails.
        if (! folder.isDirectory())
            folder.createDirectory();

        return folder.getFullPathName();
    }

    // Unlike the script folder, this one is named but not created.
    if (key == defaultProjectFolder)
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Vantor Projects").getFullPathName();

    // The default mirrors the logger's present state, so it can change between two calls; without
    // a controller it is "No".
    if (key == enableDebugMode)
        return mc != nullptr && mc->getDebugLogger().isLogging() ? "Yes" : "No";

    if (key == midiChannels)
    {
        // Inverts the mapping in settingWasChanged, where entry n of the name list is stored as
        // bit n. The word 8 has bit 3 as its highest, which gives "Channel 3"; the word 1 gives
        // "All channels".
        auto* settings = dynamic_cast<GlobalSettingManager*> (mc);

        if (settings == nullptr)
            return {};

        // The index of the highest set bit of the word's 32 bits (a negative
        // word has bit 31 set); a word without one gives -1 and an empty
        // text.
        return getMidiChannelNames()[juce::BigInteger ((juce::uint32) settings->getChannelData()).getHighestBit()];
    }

    // Has to come before the table lookup, which finds no row for a device key and would answer
    // void.
    if (isDeviceKey (key))
        return getDeviceDefault (mc, key);

    const auto* info = findKey (key);

    if (info == nullptr)
        return {};

    // The kind decides the type of the value as well as its content: "5" as Integer yields the int
    // 5, "5.0" as Double the double 5.0.
    switch (info->defaultKind)
    {
        case Default::Text:    return juce::String (info->defaultText);
        case Default::Integer: return juce::String (info->defaultText).getIntValue();
        case Default::Double:  return juce::String (info->defaultText).getDoubleValue();
        case Default::None:
        // The Computed keys of the table are answered by the branches above and do not get this
        // far. A new Computed row needs such a branch, otherwise its default is void.
        case Default::Computed:
        default:               return {};
    }
}

} // namespace

//==============================================================================
juce::StringArray getMidiChannelNames()
{
    // The position in this list is a bit number in the stored channel word: 0 stands for all
    // channels and n for channel n, 17 entries in total. Inserting or reordering entries would
    // change the meaning of words already stored.
    juce::StringArray names ("All channels");

    for (int i = 1; i <= 16; ++i)
        names.add ("Channel " + juce::String (i));

    return names;
}

// Reads a flag from whatever form it was stored in: "Yes" and "No" first, then a boolean, then a
// number other than 0, and last the text "true" in any case and with blanks around it, so " True "
// counts as on.
bool toFlag (const juce::var& v)
{
    const auto converted = fromStoredText (v);

    if (converted.isBool())
        return (bool) converted;

    // Only a text is compared as a text: JUCE writes a NaN through an int.
    return ValueTreeReader::toDouble (converted, 0.0) != 0.0
           || (converted.isString() && converted.toString().trim().equalsIgnoreCase ("true"));
}

// Returns the texts a key may be set to, in display order. An empty list means that the key has no
// fixed choices, as with a free text, a path or a number.
juce::StringArray getOptionsFor (const juce::Identifier& key)
{
    // The channel key has no row in the key table, so its list is given by name here;
    // settingWasChanged looks the chosen text up in the same list.
    if (key == juce::Identifier ("MidiChannels"))
        return getMidiChannelNames();

    if (key == juce::Identifier ("VST3Category"))
        return { "Analyzer", "Delay", "Distortion", "Dynamics", "EQ", "Filter", "Generator", "Mastering", "Modulation",
                 "Pitch Shift", "Restoration", "Reverb", "Spatial", "Surround", "Tools", "Drum", "Synth", "Sampler" };

    if (key == juce::Identifier ("AAXCategoryFX"))
        return { "AAX_ePlugInCategory_EQ", "AAX_ePlugInCategory_Dynamics", "AAX_ePlugInCategory_PitchShift",
                 "AAX_ePlugInCategory_Reverb", "AAX_ePlugInCategory_Delay", "AAX_ePlugInCategory_Modulation",
                 "AAX_ePlugInCategory_Harmonic", "AAX_ePlugInCategory_NoiseReduction", "AAX_ePlugInCategory_Dither",
                 "AAX_ePlugInCategory_SoundField", "AAX_EPlugInCategory_Effect" };

    if (key == juce::Identifier ("ExpansionType"))
        return { "Disabled", "FilesOnly", "Full", "Custom" };

    if (key == juce::Identifier ("VisualStudioVersion"))
        return { "Visual Studio 2017", "Visual Studio 2022" };

    // These steps match the range of 0.75 to 1.5 that settingWasChanged accepts. A step outside
    // it, such as "200%", could be chosen but would not change the scale until that range is
    // widened too.
    if (key == juce::Identifier ("GlobalVantorScaleFactor"))
        return { "75%", "85%", "100%", "125%", "150%" };

    // Covers the Yes/No rows in one go, so a new switch in the key table needs no branch here.
    if (const auto* info = findKey (key); info != nullptr && info->kind == Kind::YesNo)
        return yesNo();

    return {};
}

// True for folders and files alike; namesFile tells the two apart.
bool isFileId (const juce::Identifier& key)
{
    const auto* info = findKey (key);
    return info != nullptr && (info->kind == Kind::Folder || info->kind == Kind::File);
}

bool namesFile (const juce::Identifier& key)
{
    const auto* info = findKey (key);
    return info != nullptr && info->kind == Kind::File;
}

// The value of this key is a bit mask with one bit per entry, so several entries can be on at
// once, unlike a choice from getOptionsFor.
bool isToggleListEntry (const juce::Identifier& key)
{
    return key == juce::Identifier ("MidiInput");
}

// Puts a space before an upper-case letter that follows anything but an upper-case one, so runs of
// capitals stay together and digits count as lower case: "EnableMidiInputFX" becomes "Enable Midi
// Input FX" and "VST3Support" becomes "VST3 Support".
juce::String getPrettyName (const juce::Identifier& id)
{
    const auto name = id.toString();
    juce::String pretty;
    // Zero marks the start of the name and keeps a leading capital from getting a space in front
    // of it.
    juce::juce_wchar previous = 0;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (previous != 0 && juce::CharacterFunctions::isUpperCase (c) && ! juce::CharacterFunctions::isUpperCase (previous))
            pretty << ' ';

        pretty << juce::String::charToString (c);
        previous = c;
    }

    return pretty;
}

juce::ValueTree loadValueTreeFromXml (const juce::XmlElement& xml, const juce::Identifier& category)
{
    // DEVICESETUP is the root tag JUCE's AudioDeviceManager gives its saved state. That is no
    // settings tree, so the category starts empty; its keys are then absent from the tree and
    // getSetting reports the live device instead.
    if (xml.hasTagName ("DEVICESETUP") && (category == Categories::audio || category == Categories::midi))
        return juce::ValueTree (category);

    return juce::ValueTree::fromXml (xml);
}

// Gives an invalid tree when the file cannot be parsed; loadSettingsFromFile turns that into an
// empty category.
juce::ValueTree loadValueTreeFromFile (const juce::File& file, const juce::Identifier& category)
{
    if (const auto xml = ValueTreeReader::parseXmlFile (file, maxSettingsFileBytes))
        return loadValueTreeFromXml (*xml, category);

    return {};
}

std::unique_ptr<juce::XmlElement> createXmlFromSettings (const juce::ValueTree& category)
{
    // A deep copy, so that the removal below affects the XML and leaves the live tree and its
    // listeners alone.
    auto copy = category.createCopy();

    // The sample folder redirection is left out of the project's XML. A project without that child
    // passes through unchanged, as removing an invalid child does nothing.
    if (copy.hasType (Categories::project))
        copy.removeChild (copy.getChildWithName ("RedirectSampleFolder"), nullptr);

    return copy.createXml();
}

//==============================================================================
Data::Data (MainController* mc)
    : SafeChangeBroadcaster (juce::String()),
      mainController (mc)
{
    {
        // The block ends the lock before the loading starts, so that the files are read without
        // holding it.
        const juce::ScopedWriteLock sl (treeLock);

        for (const auto& id : getAllIds())
            data.appendChild (juce::ValueTree (id), nullptr);
    }

    // Each load replaces the empty category made above with its file's content plus the defaults
    // of absent keys.
    loadAllSettingsFromFiles();
}

Data::~Data() = default;

// The categories that live in the tree. A key of another category, such as "CompileTimeout", is
// not found there: getSetting answers with its default and setSetting returns false.
juce::Array<juce::Identifier> Data::getAllIds()
{
    return { Categories::other, Categories::audio, Categories::midi };
}

// Empty for the audio and MIDI categories, which have no rows in the table; filling up missing
// keys therefore adds nothing to them.
juce::Array<juce::Identifier> Data::getKeysOf (const juce::Identifier& category)
{
    juce::Array<juce::Identifier> keys;

    for (const auto& info : keyTable)
        if (category.toString() == info.category)
            keys.add (info.key);

    return keys;
}

// Gives an empty File for a category without a file of its own. "OtherSettings" is one, so it
// starts from the defaults whenever it is loaded. Audio and MIDI share one file.
juce::File Data::getFileForSetting (const juce::Identifier& category)
{
    const char* name = nullptr;

    if (category == Categories::audio || category == Categories::midi)
        name = "DeviceSettings.xml";
    else if (category == Categories::general)
        name = "GeneralSettings.xml";

    if (name == nullptr)
        return {};

    const auto folder = FrontendHandler::getAppDataDirectory();
    // An empty folder has to be caught here, since a child of an empty File would no longer
    // compare as empty and would pass for a real path.
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}

void Data::loadSettingsFromFile (const juce::Identifier& category)
{
    // Read before the lock: a reader waits only for the swap.
    const auto file = getFileForSetting (category);
    // Whatever goes wrong here ends in an invalid tree, which the type test below replaces with an
    // empty category.
    auto tree = file == juce::File() ? juce::ValueTree() : loadValueTreeFromFile (file, category);

    // A file whose root names another category (or anything else) would add
    // a second child of that type: it counts as missing.
    if (! tree.isValid() || ! tree.hasType (category))
        tree = juce::ValueTree (category);

    const juce::ScopedWriteLock sl (treeLock);

    // The new tree goes to the end, so reloading one category changes the order, while loading all
    // of them in list order restores it. Handles to the removed category still work but no longer
    // belong to the settings.
    data.removeChild (data.getChildWithName (category), nullptr);
    data.appendChild (tree, nullptr);
    // Still under the same write lock, so no reader meets the category before its defaults are in
    // place.
    addMissingSettingsLocked (tree);
}

void Data::loadAllSettingsFromFiles()
{
    for (const auto& id : getAllIds())
        loadSettingsFromFile (id);
}

void Data::addSetting (juce::ValueTree& category, const juce::Identifier& key)
{
    // A key that is already there keeps its value, so loaded settings win over defaults and
    // repeated calls add no duplicates.
    if (category.getChildWithName (key).isValid())
        return;

    // The value is set before the child joins the tree, so listeners get one "child added" call
    // with a complete child and no separate property change.
    juce::ValueTree child (key);
    child.setProperty (valueId, getDefaultSetting (key), nullptr);

    const juce::ScopedWriteLock sl (treeLock);
    category.appendChild (child, nullptr);
}

void Data::addMissingSettings (juce::ValueTree& category)
{
    // Held across all keys, so that readers see the category either before or after the whole
    // fill.
    const juce::ScopedWriteLock sl (treeLock);
    addMissingSettingsLocked (category);
}

// The caller holds the write lock. Absent keys are appended behind the loaded ones, in table
// order.
void Data::addMissingSettingsLocked (juce::ValueTree& category)
{
    // The write side is re-entrant.
    for (const auto& key : getKeysOf (category.getType()))
        addSetting (category, key);
}

//==============================================================================
juce::var Data::getDefaultSetting (const juce::Identifier& key) const
{
    // Returns the stored form, with "Yes" and "No" as texts, which is what addSetting puts into
    // the tree; getSetting converts them to booleans.
    return defaultFor (mainController, key);
}

juce::var Data::readSetting (MainController* mc, const juce::Identifier& key)
{
    // A null controller fails the cast too, so this can be called without an engine.
    // "CodeFontSize" then gives 17.0, and device keys give void.
    if (auto* manager = dynamic_cast<GlobalSettingManager*> (mc))
        if (auto* settings = manager->getSettingsObject())
            return settings->getSetting (key);

    // Without a settings object no default asks the engine.
    return fromStoredText (defaultFor (nullptr, key));
}

juce::var Data::getSetting (const juce::Identifier& key) const
{
    {
        // The scope ends before the default is worked out below, because that may create a folder
        // or query the audio device, which should not hold up a writer.
        const juce::ScopedReadLock sl (treeLock);

        // The first category that holds the key wins, so the order of the categories matters if
        // two of them share a key name.
        for (const auto& category : data)
        {
            const auto child = category.getChildWithName (key);

            // A child without a value reads as undefined, unlike a key
            // without a default (void).
            if (child.isValid())
                return fromStoredText (child.getProperty (valueId, juce::var::undefined()));
        }
    }

    // Reached for keys the tree does not hold. With a running driver, "Samplerate" thus gives the
    // current rate.
    return fromStoredText (getDefaultSetting (key));
}

// Changes an existing key and returns false for an unknown one without adding it. The value is
// neither checked nor applied here.
bool Data::setSetting (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedWriteLock sl (treeLock);

    for (auto category : data)
    {
        auto child = category.getChildWithName (key);

        if (child.isValid())
        {
            // ValueTree calls its listeners synchronously, so they run while this thread holds the
            // write lock and must not wait for a thread that needs the same lock.
            child.setProperty (valueId, value, nullptr);
            return true;
        }
    }

    return false;
}

juce::AudioDeviceManager* Data::getDeviceManager() const
{
    auto* driver = driverOf (mainController);
    return driver != nullptr ? driver->deviceManager : nullptr;
}

//==============================================================================
juce::Result Data::checkInput (const juce::Identifier& key, const juce::var& value) const
{
    // The rules work on the text form, so the number 5 and the text "5" are judged alike.
    const auto text = ValueTreeReader::toText (value);
    const auto name = key.toString();

    if (name == "AutosaveInterval")
    {
        // A denormal counts as 0; no number at all fails as well.
        auto minutes = ValueTreeReader::leadingNumber (text);

        if (std::isfinite (minutes) && std::fpclassify (minutes) == FP_SUBNORMAL)
            minutes = 0.0;

        // The lower bound is included and the upper one is not: 1 and 29.9 pass, 0.5 and 30 fail.
        // The test for finite values comes first because comparisons with NaN are false and would
        // let it through.
        if (! std::isfinite (minutes) || minutes < 1.0 || minutes >= 30.0)
            return juce::Result::fail ("The autosave interval must be between 1 and 30 minutes");
    }
    else if (name == "Version")
    {
        if (! SemanticVersion (text).isValid)
            return juce::Result::fail ("The version number is not a valid semantic version number. Use something like 1.0.0.\n "
                                       "This is required for the user presets to detect whether it should ask for updating "
                                       "the presets after a version bump.");
    }
    else if (name == "BundleIdentifier" || name == "AppGroupID")
    {
        // Both forms want two parts of word characters after the prefix. "com.mycompany.product"
        // fits; "com.my-company.product" does not, because a hyphen is no word character.
        const auto expression = name == "BundleIdentifier" ? "com\\.[\\w_]+\\.[\\w_]+$" : "group\\.[\\w_]+\\.[\\w_]+$";

        if (! RegexFunctions::matchesWildcard (expression, text))
            return juce::Result::fail (name + " doesn't match the required format.");
    }
    else if (name == "PluginCode" || name == "CompanyCode")
    {
        // The length is tested separately, so "Abcde" is refused even if the pattern matches its
        // first four characters.
        if (text.length() != 4 || ! RegexFunctions::matchesWildcard ("[A-Z][a-z][a-z][a-z]", text))
            return juce::Result::fail ("The code doesn't match the required formula. Use something like 'Abcd'\n"
                                       "This is required for exported AU plugins to pass the AU validation.");
    }
    else if (name == "Name" || name == "Company")
    {
        if (! text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890 _-"))
            return juce::Result::fail ("Illegal Project name\nThe Project name must not contain exotic characters");

        // Needed in addition to the character test, which an empty text passes because it contains
        // no forbidden character.
        if (text.isEmpty())
            return juce::Result::fail ("The project name / company name must not be empty");
    }
    else if (name == "VantorPath")
    {
        const auto folder = FileHandlerBase::getFileForAbsolutePath (text);

        if (folder == juce::File() || ! folder.isDirectory())
            return juce::Result::fail ("The Vantor path is not a valid directory");

        // An existing directory is not enough: the "va_core" subfolder is what identifies the
        // source tree.
        if (! folder.getChildFile ("va_core").isDirectory())
            return juce::Result::fail ("The Vantor path does not contain the Vantor source code");
    }
    else if (name == "GlobalScriptPath")
    {
        const auto folder = FileHandlerBase::getFileForAbsolutePath (text);

        if (folder == juce::File() || ! folder.isDirectory())
            return juce::Result::fail ("The global script folder is not a valid directory");
    }

    // Keys without a rule above accept any value.
    return juce::Result::ok();
}

// Passes a value to the engine without writing it to the tree, so callers store it first. Keys
// without a branch here have no immediate effect.
void Data::settingWasChanged (const juce::Identifier& key, const juce::var& value)
{
    auto* mc = mainController;

    if (mc == nullptr)
        return;

    const auto name = key.toString();
    const auto text = ValueTreeReader::toText (value);

    if (name == "EnableCallstack")
    {
        mc->refreshCallstackFlags();
    }
    else if (name == "CodeFontSize")
    {
        // If the value holds no usable number, the current size is passed back in and the font
        // stays as it is.
        mc->setGlobalCodeFontSize (ValueTreeReader::toFloat (fromStoredText (value), mc->getCodeFontSize()));
    }
    else if (name == "UseOpenGL")
    {
        // The setting is not switched at run time; the user is told to reopen the window.
        showMessageWindow (mainController, "Reopen Vantor window", "Restart Vantor (or reopen this window) in order to apply the new Graphics setting", 0);
    }
    else if (name == "EnableAutosave" || name == "AutosaveInterval")
    {
        mc->getAutoSaver().updateAutoSaving();
    }
    else if (name == "AudioThreadGuardEnabled")
    {
        mc->setAudioThreadGuardEnabled (toFlag (value));
    }
    else if (name == "GlobalVantorScaleFactor")
    {
        // "125%" is 1.25; texts without a number give 0 and change nothing.
        const auto percent = ValueTreeReader::clampToInt (ValueTreeReader::leadingNumber (text), 0, 100000, 0);
        // "85%" gives 0.85. The range test below ignores both 0, from a text without a number, and
        // values that would make the interface unusably small or large, and an unchanged factor is
        // not set again.
        const auto factor = (float) percent / 100.0f;
        auto& desktop = juce::Desktop::getInstance();

        if (factor >= 0.75f && factor <= 1.5f && factor != desktop.getGlobalScaleFactor())
            desktop.setGlobalScaleFactor (factor);
    }
    else if (name == "EnableOptimizations")
    {
        mc->compileAllScripts();
    }
    else if (name == "EnableDebugMode")
    {
        // The logger's state is also the default of this key, so the two agree once this has run.
        if (toFlag (value))
            mc->getDebugLogger().startLogging();
        else
            mc->getDebugLogger().stopLogging();
    }
    else if (name == "MidiChannels")
    {
        const auto index = getMidiChannelNames().indexOf (text);
        // "Channel 3" is entry 3 and gives 1 << 3 = 8. The highest entry, 16, gives 65536, which
        // fits an int; an unknown text gives 0, a word with no channel set.
        const auto word = index >= 0 ? (1 << index) : 0;

        if (auto* root = mc->getMainSynthChain())
            root->getActiveChannelData()->restoreFromData (word);

        // The setting is the machine's: new instances start with it.
        if (auto* settings = dynamic_cast<GlobalSettingManager*> (mc))
            settings->setChannelData (word);
    }
    else if (name == "LinkExpansionsToProject")
    {
        // The names come from the settings: the folder stays inside the
        // application-data folder whatever they hold.
        juce::StringArray parts;

        // A key without a value (undefined, whose text is "undefined") names
        // no folder.
        for (const auto* id : { "Company", "Name" })
            if (const auto stored = getSetting (id); ! stored.isVoid() && ! stored.isUndefined())
                if (const auto part = ValueTreeReader::toText (stored).trim(); part.isNotEmpty())
                    parts.add (part);

        // Blank or absent names are skipped, so no empty path parts arise: with the company "My
        // Company" and no project name the path is "My Company/Expansions".
        parts.add ("Expansions");

        const auto folder = ChildFiles::getChildFileInside (FrontendHandler::getUserApplicationDataFolder(), parts.joinIntoString ("/"), false);

        // Switching the link off passes an empty File as the target in place of the expansion
        // folder.
        if (folder != juce::File())
            FileHandlerBase::createLinkFileInFolder (folder, toFlag (value) ? mc->getExpansionHandler().getExpansionFolder() : juce::File());
    }
    else if (isDeviceKey (key))
    {
        auto* driver = driverOf (mc);

        // Unlike reading the device state, applying it does not ask for a player, just for the
        // device manager.
        if (driver == nullptr || driver->deviceManager == nullptr)
            return;

        if (name == "Samplerate")
        {
            const auto rate = ValueTreeReader::leadingNumber (text);
            // A text without a number is passed on as a rate of 0, so that no NaN or infinity
            // reaches the driver.
            driver->setCurrentSampleRate (std::isfinite (rate) ? rate : 0.0);
        }
        else if (name == "BufferSize")
        {
            // The size is limited to 0 up to 16777216 (1 << 24) before it becomes an int.
            driver->setCurrentBufferSize (ValueTreeReader::clampToInt (ValueTreeReader::leadingNumber (text), 0, 1 << 24, 0));
        }
        else if (name == "Driver" || name == "Device")
        {
            // An empty name selects nothing, so the open device is left running.
            if (text.isEmpty())
                return;

            if (name == "Driver")
                driver->setAudioDeviceType (text);
            else
                driver->setOutputDevice (text);

            // Opening can fail after the type or device has been switched. Resetting to the
            // default then avoids staying without a device.
            if (driver->deviceManager->getCurrentAudioDevice() == nullptr)
            {
                showMessageWindow (mainController, "Error initialising driver", "The audio driver could not be opened. The default settings will be loaded.", 3);
                driver->resetToDefault();
            }

            // Another driver or device brings its own outputs, rates and buffer sizes; the message
            // makes the settings window rebuild its rows. It is sent after the fallback too.
            sendChangeMessage();
        }
        else if (name == "Output")
        {
            if (text.isEmpty())
                return;

            // The text is matched against the pairs of the device open now. A name left over from
            // another device gives -1 and leaves the output alone.
            const auto index = getChannelPairs (driver->deviceManager->getCurrentAudioDevice()).indexOf (text);

            if (index >= 0)
                AudioProcessorDriver::setOutputChannelPair (driver->deviceManager, index);
        }
        else if (name == "MidiInput")
        {
            // The word must go through bitsOf, so that a negative value, with bit 63 set, keeps
            // its bit pattern.
            driver->setMidiInputState (bitsOf (ValueTreeReader::toInt64 (value, 0)));
        }
    }
}

} // namespace vantor::VantorSettings
