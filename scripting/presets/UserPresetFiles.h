#pragma once

// UserPresetFiles: user presets as files. A preset is the tree "Preset"; its
// file (".preset") is the tree's XML text (standard declaration with
// "UTF-8", line feeds only, attributes wrapped at 60 columns). A preset
// collection ("UserPresets") carries a whole preset folder in one tree, so
// that libraries can ship their presets:
//   folder node  "Bank" / "Category" (any type when unpacking), with
//                "FileName" (the folder name) and "isDirectory" = true,
//                holding folder and file nodes;
//   file node    "PresetFile", with "FileName" (the file name without
//                ".preset") and "isDirectory" = false, holding the preset.
// A collection reads two folder levels (banks and their categories) plus
// the presets directly in the root and in each bank.
//
// Collections come from outside (library packages): every folder and file
// a node names is resolved inside the target folder (ChildFiles); a node
// whose name would lead elsewhere is skipped with everything below it.
// Files are written through a hidden temporary file that replaces the
// target, so a failed write leaves the old file as it was.
//
// The preset of the running instrument (createPresetTree): "Version" (the
// product's version), "RequiredExpansions" (only when not empty: the name
// of every loaded expansion in use, each followed by ";"), then the
// children, in this order: "CustomJSON" with a custom data model, else the
// front interface processor's "Content" (with "Processor" = its id);
// "Modules"; "MidiAutomation"; "MPEData"; the macro slots ("macro_controls")
// while the interface offers them in the front end; every further
// registered state.
// A state that stores nothing adds no child. Without a front interface
// processor there is no preset (an invalid tree).
//
// Saving (saveUserPreset) builds the tree first and replaces the target
// only with a valid tree, so an existing preset survives a save that has
// nothing to write. Replacing an existing file asks first when the save
// runs on the message thread (FileHandlerBase::showYesNoWindow; Cancel
// writes nothing); when the instance is deleted while the question waits,
// the save ends there without touching it. The old file's note and tags are
// carried over. With
// set-as-current the target becomes the current file and the listeners
// hear presetListChanged; every save ends with presetSaved.
//
// Threads: any, unless said otherwise; the file functions touch only the
// file system and the trees they are given. Building and saving the preset
// run where the user-preset service saves (the message thread, the script
// thread), never on the audio thread.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class Expansion;
class MainController;
class ModulatorSynthChain;

struct UserPresetFiles
{
    // A file node for a ".preset" file (extension in any case, a name that
    // does not start with "."), its XML read through the checked reader;
    // an invalid tree for anything else.
    static juce::ValueTree createPresetFileNode (const juce::File& file);

    // Writes the node's first child (an empty text without one) to
    // folder/"FileName".preset, replacing an existing file. False when the
    // name leads outside the folder or the file cannot be written.
    static bool writePresetFileNode (const juce::ValueTree& fileNode, const juce::File& folder);

    // The collection of the expansion's "UserPresets" folder, or of the
    // product's user-preset folder when no expansion is given. A folder
    // that does not exist gives an empty collection.
    static juce::ValueTree createPresetCollection (MainController* mc, Expansion* expansion = nullptr);

    // The collection of one folder (see the class comment for its levels).
    static juce::ValueTree createPresetCollection (const juce::File& root);

    // Recreates the collection's folders and files below the target folder
    // (missing folders are created; files of the same names are replaced
    // without asking). A folder node with an empty name is skipped with
    // everything below it.
    static void extractPresetCollection (const juce::ValueTree& collection, const juce::File& targetFolder);

    // The XML text of a preset file for the tree.
    static juce::String createPresetText (const juce::ValueTree& preset);

    // Writes the tree's preset text to the file through a temporary file
    // that replaces it; false (the old file as it was) when that fails.
    static bool writePresetFile (const juce::File& target, const juce::ValueTree& preset);

    //==========================================================================
    // The preset of the running instrument (see the class comment).
    static juce::ValueTree createPresetTree (ModulatorSynthChain* root);

    // Sets "RequiredExpansions" (see the class comment); nothing while
    // expansions are switched off or none is in use.
    static void addRequiredExpansions (MainController* mc, juce::ValueTree& preset);

    // Writes the instrument's preset to the target (see the class comment).
    // True when the file was written.
    static bool saveUserPreset (ModulatorSynthChain* root, const juce::File& target, bool setAsCurrent);

    // Logs the load and hands the file to the user-preset service.
    static void loadUserPresetFile (ModulatorSynthChain* root, const juce::File& file);
};

} // namespace vantor
