#pragma once

// The library builder: makes an instrument library (an expansion folder
// "<Name>/info.vxi") from a module tree and the library's resources, with
// the product's own export, so that the library reads back exactly as the
// product reads the libraries it installs.
//
// How: an instance of the product (FrontendProcessor) builds the module tree
// of the preset; the resources are laid out as a file-based library below
// the instance's expansion folder ("SampleMaps", "AudioFiles", "Images",
// "MidiFiles", "UserPresets"); that library's export
// (FullInstrumentExpansion::writeInfoFile) writes the package; the package
// then replaces <output>/<Name>/info.vxi. The instance's per-user folders
// are the process's: run it in a home of its own (the command line tool
// makes one in the temporary folder).
//
// Inputs:
//   preset      a "Processor" tree whose root is a "SynthChain": the JSON
//               form of hand-written trees (".json", JsonTree.h) or JUCE's
//               XML form of a value tree (".xml"). Every module it names
//               must be one the product creates.
//   name        the library's Name and folder name (a plain folder name).
//   resources   optional folders, copied as they are: sample maps (XML
//               files of "samplemap" trees), audio files, images (an
//               "Icon.png" becomes the library's icon), MIDI files, user
//               presets (banks and categories of ".preset" files).
// Pool entries are named "{EXP::<Name>}" followed by the file's path inside
// its folder (with its extension), as the library's references name them.
//
// Steps are separate functions so that further output forms (an archive of
// the library) reuse them: readPreset, then buildPackage into a folder.
//
// Threads: the message thread of an initialised JUCE (a
// ScopedJuceInitialiser_GUI lives).

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vantor::harness
{

struct LibraryBuilder
{
    struct Input
    {
        juce::File preset;
        juce::String name;

        juce::File sampleMaps;
        juce::File audioFiles;
        juce::File images;
        juce::File midiFiles;
        juce::File userPresets;

        // Told every step of the export (may be empty).
        std::function<void (const juce::String&)> report;
    };

    // The preset tree of a ".json" or ".xml" file (read through the checked
    // readers), with a "SynthChain" root.
    static juce::Result readPreset (const juce::File& file, juce::ValueTree& preset);

    // Checks the name (a plain folder name) and that every resource folder
    // given exists.
    static juce::Result checkInput (const Input& input);

    // Writes the library's package to outputFolder/<Name>/info.vxi
    // (creating the folders, replacing an older package only once the new
    // one is complete); `package` receives that file.
    static juce::Result buildPackage (const Input& input, const juce::File& outputFolder, juce::File& package);
};

} // namespace vantor::harness
