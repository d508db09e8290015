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
// Steps are separate functions so that further output forms reuse them:
// readPreset, then buildPackage (the package's bytes); writeArchive then
// packs the package and the library's sample files as the multi-part sample
// archive that users install (see writeArchive), after findMissingMonoliths
// made sure that the sample files hold every monolith the library's sample
// maps name. Files are written through PendingFiles: a tool puts them in
// place together, and nothing of a build that fails is left behind.
//
// Threads: the message thread of an initialised JUCE (a
// ScopedJuceInitialiser_GUI lives).

#include "tools/library/PendingFiles.h"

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

    // Builds the library's package, the bytes of its info.vxi (a tool puts
    // them at <output>/<Name>/info.vxi); nothing is written outside the
    // working instance's home.
    static juce::Result buildPackage (const Input& input, juce::MemoryBlock& package);

    // The monoliths that the library's sample maps name ("<map id>.ch1" ...
    // of every map saved as a monolith: the sample maps inside the preset
    // and those of the sample-map folder) which none of the sample files
    // gives (see getMonolithName); `missing` is empty when they all are
    // there. Fails for a map that names more parts than the product loads.
    static juce::Result findMissingMonoliths (const Input& input, const juce::Array<juce::File>& sampleFiles,
                                              juce::StringArray& missing);

    // The archive form: outputFolder/<name>.vpk1, .vpk2 ... in the layout the
    // product's installer extracts (vlac::VlacArchiver): the metadata
    // {"VxiName": <name>}, the package as the header file ("header.dat") and
    // every sample file as a monolith in FLAC. A monolith is named by its
    // file's name without a trailing ".flac", ".wav", ".aif" or ".aiff" (so
    // "Lib.ch1.flac" installs as "Lib.ch1"); a FLAC file goes in as it is,
    // any other file the product reads (VLAC monoliths, WAV, AIFF) is encoded
    // as 16-bit FLAC; each has one or two channels. With a part size above 0
    // a part grows to at most about that many bytes (the metadata and the
    // header file always stay in the first part; only monoliths continue in
    // the next one); a part size below getSmallestPartSize is refused. The
    // parts go into `pending`, and older parts of the same name are removed
    // when it is committed (they would pass for more of this archive).
    static juce::Result writeArchive (const juce::String& name, const juce::MemoryBlock& package,
                                      const juce::Array<juce::File>& sampleFiles, const juce::File& outputFolder,
                                      juce::int64 partSize, PendingFiles& pending);

    // writeArchive of a library folder's name and its package "info.vxi",
    // committed at once; `parts` receives the files written. Nothing is
    // left behind on failure.
    static juce::Result writeArchive (const juce::File& libraryFolder, const juce::Array<juce::File>& sampleFiles,
                                      const juce::File& outputFolder, juce::int64 partSize, juce::Array<juce::File>& parts);

    // The least sample data a part of an archive carries: one block of
    // 16 KiB, the size in which the product's extractor reads.
    static constexpr juce::int64 sampleBlockSize = 16384;

    // The smallest part size of the archive: what its first part holds
    // before any sample data (the metadata, the package, a monolith's name,
    // time and framing; the longest of the sample files') plus
    // sampleBlockSize.
    static juce::int64 getSmallestPartSize (const juce::String& name, const juce::MemoryBlock& package,
                                            const juce::Array<juce::File>& sampleFiles);

    // The files of a folder that writeArchive packs: every file directly in
    // it whose name does not start with ".", sorted by name.
    static juce::Array<juce::File> getSampleFiles (const juce::File& folder);

    // The monolith name of a sample file (see writeArchive).
    static juce::String getMonolithName (const juce::File& sampleFile);
};

} // namespace vantor::harness
