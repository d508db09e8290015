// The markdown help texts of the settings keys (VantorSettings::getHelpText).

#include "frontend/settings/VantorSettings.h"

#include <initializer_list>

namespace vantor::VantorSettings
{

namespace
{

// One row of the help table: a settings key with the markdown lines shown for it. It is a plain
// aggregate, so the table below is written as nested braces and fills it in place; neither
// function in this file changes a row. Keep it without a constructor: the lists in "lines" are
// initialised directly inside the static table, and that is what lets their text pointers live as
// long as the table. A constructor taking the list as a parameter would leave the member pointing
// at an array that is gone once that row has been built.
struct HelpEntry
{
    // Must match the settings key letter for letter. The compiler checks nothing here: a misspelt
    // key would still be listed by getKeysWithHelpText, while a lookup with the real key would
    // find no text. It must not be empty either, because getKeysWithHelpText turns it into a
    // juce::Identifier, which has to have a name.
    const char* key;
    // An initializer_list is only a view of an array, so copying a HelpEntry copies no text and a
    // copy must not outlive the table. Each element becomes one line of output. The comma between
    // two literals matters: without it the compiler joins them into one element and no line break
    // is added between them. The entry for "EnableShaderLineNumbers" is one such joined element,
    // and it carries its own "\n" in the middle, so its quote still starts on a new line.
    std::initializer_list<const char*> lines;
};

// One entry per key, in this order; the lines are markdown (two trailing
// blanks force a line break, ">" starts a quote).
const HelpEntry helpTable[] = {
    { "Name", { "The name of the project. This will be also the name of the plugin binaries." } },
    { "Version", { "The version number of the project. Use the semantic versioning scheme (`1.0.0`): the user presets compare it to decide whether they need to be updated after a version bump." } },
    { "BundleIdentifier", { "The unique identifier of the plugin bundle on macOS and iOS.  ",
                            "It must be in the form `com.company.product`." } },
    { "PluginCode", { "The unique four character code of the plugin.  ",
                      "It must start with an upper case letter followed by three lower case letters (eg. `Abcd`)." } },
    { "EmbedAudioFiles", { "If enabled, the audio files of the project are embedded into the plugin binary instead of being shipped as a separate resource file." } },
    { "CompileWithPerfetto", { "Includes the Perfetto tracing library in the compiled plugin so that you can profile its performance." } },
    { "CompileWithDebugSymbols", { "Keeps the debug symbols in the compiled plugin (for crash reports and debugging)." } },
    { "EmbedImageFiles", { "If enabled, the images of the project are embedded into the plugin binary instead of being shipped as a separate resource file." } },
    { "SupportFullDynamicsVLAC", { "Enables the full dynamic range of the lossless compression for monolith files with very quiet passages.",
                                   "> This increases the file size and the decoding time, so use it only if you need it." } },
    { "AdditionalDspLibraries", { "A comma separated list of additional static DSP libraries that are linked into the compiled plugin." } },
    { "WindowsStaticLibFolder", { "The folder that contains the static libraries to link on Windows." } },
    { "OSXStaticLibs", { "Additional static libraries that are linked on macOS." } },
    { "ExtraDefinitionsWindows", { "Additional preprocessor definitions for the Windows build, one per line:",
                                   "```javascript", "ENABLE_FEATURE=1", "```" } },
    { "ExtraDefinitionsLinux", { "Additional preprocessor definitions for the Linux build, one per line." } },
    { "ExtraDefinitionsOSX", { "Additional preprocessor definitions for the macOS build, one per line." } },
    { "ExtraDefinitionsIOS", { "Additional preprocessor definitions for the iOS build, one per line." } },
    { "EmbedUserPresets", { "If enabled, the user presets of the project are embedded into the plugin and extracted into the user preset folder on the first start." } },
    { "OverwriteOldUserPresets", { "If enabled, the embedded user presets replace existing ones with the same name when a new version of the plugin is installed." } },
    { "AppGroupID", { "The app group identifier for sharing data between the plugin and the app on macOS and iOS.  ",
                      "It must be in the form `group.company.product`." } },
    { "ExpansionType", { "The type of expansions that the project supports: `Disabled`, `FilesOnly`, `Full` or `Custom`." } },
    { "LinkExpansionsToProject", { "If enabled, the expansion folder of the compiled plugin is redirected to the expansion folder of this project, so that you can test the expansions during development." } },
    { "IncludeLorisInFrontend", { "Includes the Loris library for additive resynthesis in the compiled plugin." } },
    { "RedirectSampleFolder", { "Redirects the sample folder of the project to another location.",
                                "> This setting is not stored with the project but on this computer only." } },
    { "EnableGlobalPreprocessor", { "Applies the preprocessor definitions of the project to every script (you can then use `#if` clauses in your scripts)." } },
    { "VST3Category", { "The category of the plugin that VST3 hosts show in their plugin browser." } },
    { "AAXCategoryFX", { "The category of the effect plugin that AAX hosts show in their plugin browser." } },
    { "SupportMonoFX", { "If enabled, the effect plugin also accepts a mono channel configuration." } },
    { "EnableMidiInputFX", { "If enabled, the effect plugin receives MIDI messages from the host." } },
    { "EnableMidiOut", { "If enabled, the plugin can send MIDI messages to the host." } },
    { "EnableSoundGeneratorsFX", { "If enabled, the effect plugin may contain sound generators (eg. for a vocoder carrier)." } },
    { "ReadOnlyFactoryPresets", { "If enabled, the factory presets that come with the plugin cannot be overwritten or deleted by the user." } },
    { "WarnIfUndefinedParameters", { "Shows a warning in the console if a script uses a parameter that was not defined." } },
    { "VST3Support", { "Builds the plugin as VST3 plugin." } },
    { "UseRawFrontend", { "Uses a plain C++ interface instead of the scripted one for the compiled plugin." } },
    { "ForceStereoOutput", { "If enabled, the plugin offers only a stereo output, even if the routing matrix has more channels." } },
    { "AdminPermissions", { "Asks for administrator permissions when the compiled standalone app starts (needed to write into protected folders)." } },
    { "UseGlobalAppDataFolderWindows", { "Stores the application data of the compiled plugin in the global app data folder on Windows instead of the user's folder." } },
    { "UseGlobalAppDataFolderMacOS", { "Stores the application data of the compiled plugin in the global application support folder on macOS instead of the user's folder." } },
    { "DefaultUserPreset", { "The user preset that is loaded when the plugin starts or when the user resets it to its default state." } },
    { "Company", { "The name of your company. It is used for the plugin's metadata and the application data folder." } },
    { "CompanyCode", { "The unique four character code of your company.  ",
                       "It must start with an upper case letter followed by three lower case letters (eg. `Abcd`)." } },
    { "TeamDevelopmentID", { "The team development ID of your Apple developer account for signing the macOS binaries." } },
    { "VisualStudioVersion", { "The Visual Studio version that is used for compiling the plugin on Windows." } },
    { "VantorPath", { "The folder that contains the source code of Vantor. It is needed for compiling plugins and networks." } },
    { "CustomNodePath", { "The folder that contains custom C++ nodes which are compiled with the networks." } },
    { "DefaultProjectFolder", { "The folder in which new projects are created by default." } },
    { "UseIPP", { "Uses the Intel Performance Primitives for faster FFT and vector operations on Windows." } },
    { "FaustPath", { "The folder where Faust is installed." } },
    { "ExportSetup", { "Shows the setup wizard for exporting plugins at the next start." } },
    { "FaustExternalEditor", { "Opens Faust files in an external editor instead of the built-in one." } },
    { "EnableLoris", { "Enables the Loris library for additive resynthesis." } },
    { "LegacyCPUSupport", { "Compiles the plugin without the newer CPU instructions (AVX), so that it runs on older computers." } },
    { "ShowWelcomeScreen", { "If enabled, then Vantor will show a welcome screen at startup." } },
    { "RebuildPoolFiles", { "Rebuilds the resource files of the project (images, audio files, sample maps) whenever a plugin is exported." } },
    { "CodeFontSize", { "The font size of the code editors in points." } },
    { "EnableOptimizations", { "Applies the script optimisations (constant folding and the like) when the scripts are compiled.",
                               "> Changing this setting recompiles every script." } },
    { "EnableMousePositioning", { "Allows the positioning of interface components with the mouse in the interface designer." } },
    { "Support32BitMacOS", { "Builds the macOS plugin also for the 32 bit architecture." } },
    { "EnableCallstack", { "Adds the call stack to the error messages of scripts, so that you can see which function called the one that failed.",
                           "> This slows down the script execution a little, so disable it once you are done debugging." } },
    { "CompileTimeout", { "The time in seconds a script may take to compile before the compilation is stopped." } },
    { "SaveConnectedFilesOnCompile", { "Saves all connected script files when the scripts are compiled." } },
    { "UUID", { "The unique identifier of the expansion." } },
    { "Tags", { "A comma separated list of tags that describe the expansion (or the preset)." } },
    { "Description", { "A short description that is shown in the preset browser." } },
    { "GlobalScriptPath", { "The folder for scripts that you want to use in all your projects.  ",
                            "You can include a script from this folder with the `{GLOBAL_SCRIPT_FOLDER}` wildcard:",
                            "```javascript", "include(\"{GLOBAL_SCRIPT_FOLDER}MyScript.js\");", "```" } },
    { "EnableDebugMode", { "Writes a log of the audio processing and the errors into the log folder, so that you can find out what went wrong." } },
    { "UseOpenGL", { "Enable this in order to use OpenGL for the UI rendering of the Vantor app. This might drastically accelerate the UI performance, so if you have a laggy UI in Vantor, try this option",
                     "> Be aware that this does not affect whether your compiled project uses OpenGL (as this can be defined separately)." } },
    { "GlobalSamplePath", { "If you want to redirect all sample locations to a global sample path (eg. on a dedicated hard drive or the Dropbox folder), you can set it here.",
                            "Then you can just put a redirection file using the `{GLOBAL_SAMPLE_FOLDER}` wildcard into each sample folder that you want to redirect" } },
    { "ExternalEditorPath", { "You can specifiy the executable of an audio editor here and then use the button in the sample editor to open the currently selected files in the editor",
                              "> You can use any editor that accepts filenames as command-line argument" } },
    { "EnableAutosave", { "The autosave function will store up to 5 archive files called `AutosaveXXX.vip` in the archive folder of the project.",
                          "In a rare and almost never occuring event of a crash, this might be your saviour..." } },
    { "AutosaveInterval", { "The interval for the autosaver in minutes. This must be a number between `1` and `30`." } },
    { "GlobalVantorScaleFactor", { "This changes the global scale factor for all UI elements in Vantor. Beware that this might result in a few glitches under certain conditions so if you experience some UI funkiness, revert it back to 100%.",
                                   "> Note that this setting cannot be used in combination with the OpenGL renderer." } },
    { "AutoShowWorkspace", { "If this is activated, clicking on a workspace icon (or loading a new patch) will ensure that the workspace is visible (so if it's folded, it will be unfolded.",
                             "> Disable this setting if you are using a custom workspace environment with a second window." } },
    { "AudioThreadGuardEnabled", { "Watches for illegal calls in the audio thread. Use this during script development to catch allocations etc." } },
    { "EnableShaderLineNumbers", { "Enables proper support for line numbers when editing GLSL shader files. This injects a `#line` preprocessor before your code so that the line numbers will be displayed correctly.     \n"
                                   "> Old graphic cards (eg. the integrated Intel HD ones) do not support this, so if you get a weird GLSL compile error, untick this line." } },
    { "DocRepository", { "The folder of the documentation repository that the documentation browser reads its content from." } },
    { "RefreshOnStartup", { "Rebuilds the documentation database from the repository whenever Vantor starts." } },
    { "BufferSize", { "The buffer size in samples that will be used to render the audio. The best numbers are power-of two numbers, which should be preffered if possible." } },
    { "Device", { "The sound card that is used to output the sound" } },
    { "Driver", { "The driver type. On Windows you should choose ASIO (on macOS it's CoreAudio by default)" } },
    { "Output", { "The output channel if your audio interface has multple outputs" } },
    { "Samplerate", { "The samplerate that Vantor uses for rendering the audio. Make sure that this matches the sample rate on your audio interface, or you will get artifacts." } },
    { "MidiChannels", { "A list of all MIDI channels that should be processed. By default all channels are processed, but you might want to filter out some channels depending on your setup." } },
    { "MidiInput", { "The MIDI input device list. It should get updated automatically if you connect a new MIDI device - if not try restarting Vantor" } },
    { "PlayOnRecompile", { "Plays a test note whenever the network is recompiled in the workbench." } },
};

} // namespace

// Walks the table from the top and builds the text for the first row whose key matches, so the
// cost grows with the position of the row. The result is a new string on every call and nothing is
// cached. The function needs no Data object and does not take the tree lock: the text depends on
// the key alone, not on the stored value or on whether a category holds the key.
juce::String getHelpText (const juce::Identifier& key)
{
    // Rows are taken by reference, since they are only read. The search is linear and stops at the
    // first hit; if a key were entered twice, the later row would never be shown here, although
    // getKeysWithHelpText would list the key twice.
    for (const auto& entry : helpTable)
    {
        // Compares the characters, not two identifiers, so no juce::Identifier has to be created
        // and pooled for each row passed over. The comparison is case-sensitive and covers the
        // whole key: "useIPP" does not find the row "UseIPP", and "Midi" does not find
        // "MidiInput". A null identifier has an empty name and therefore matches no row.
        if (key.toString() != entry.key)
            continue;

        // The heading is derived from the key, so the table holds no display names and the title
        // follows any change made to getPrettyName. For "BundleIdentifier" the text starts as "###
        // Bundle Identifier\n". The line break is needed to end the markdown heading; without it
        // the first help line would become part of the title.
        auto text = "### " + getPrettyName (key) + "\n";

        // Lines are appended unchanged, including trailing blanks, because two of them before the
        // "\n" are a markdown line break. The "\n" after each element also puts the code fences
        // and the ">" of a quote at the start of a line, where markdown expects them. For
        // "ExtraDefinitionsWindows" the four elements give the sentence, the opening fence,
        // "ENABLE_FEATURE=1" and the closing fence, each on its own line, and the text ends with a
        // "\n" after the closing fence.
        for (const auto* line : entry.lines)
            text << line << "\n";

        // Leaves from inside the loop, so the remaining rows are not compared. The text is never
        // empty at this point, because the heading is added before the lines; even a row with an
        // empty list would return its heading.
        return text;
    }

    // Reached only when no row matched. Since a match returns at least its heading, a caller can
    // use isEmpty() on the result to tell whether a key has help, without asking for the key list
    // first.
    return {};
}

// Reads the same table as getHelpText, so the two cannot drift apart: each key returned here gives
// a non-empty text when passed to getHelpText. A row added to the table shows up in both without
// further changes. The list says nothing about which keys a category currently holds; getKeysOf
// answers that.
juce::Array<juce::Identifier> getKeysWithHelpText()
{
    // Filled anew on every call and returned by value, so the caller may sort or change its array
    // without affecting the table or later calls.
    juce::Array<juce::Identifier> keys;

    // Each add converts the character pointer to a juce::Identifier, which puts the name into
    // JUCE's shared string pool. Rows are added in table order with no test for duplicates, so
    // moving a row changes the order callers receive: at present "Name" comes first and
    // "PlayOnRecompile" last.
    for (const auto& entry : helpTable)
        keys.add (entry.key);

    // Holds one identifier per table row, so its size is the number of rows.
    return keys;
}

} // namespace vantor::VantorSettings
