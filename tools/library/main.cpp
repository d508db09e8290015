// corvane-library: makes an instrument library from a module tree and its
// resources (see LibraryBuilder.h).
//
//   corvane-library --preset FILE --name NAME --out FOLDER
//                   [--sample-maps DIR] [--audio-files DIR] [--images DIR]
//                   [--midi-files DIR] [--user-presets DIR]
//                   [--archive DIR [--samples DIR] [--part-size BYTES]] [--quiet]

#include "tests/support/TemporaryHome.h"
#include "tools/library/LibraryBuilder.h"
#include "tools/library/ToolCommandLine.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <map>

using vantor::harness::LibraryBuilder;

namespace
{

const char* const usageText =
    "usage: corvane-library --preset FILE --name NAME --out FOLDER\n"
    "                       [--sample-maps DIR] [--audio-files DIR] [--images DIR]\n"
    "                       [--midi-files DIR] [--user-presets DIR]\n"
    "                       [--archive DIR [--samples DIR] [--part-size BYTES]] [--quiet]\n"
    "\n"
    "Writes the instrument library FOLDER/NAME/info.vxi, which the product finds\n"
    "in its expansion folder (\"Expansions\" in its application-data folder).\n"
    "\n"
    "  --preset FILE       the module tree: a \"Processor\" tree with a \"SynthChain\"\n"
    "                      root, as JSON (.json, the form of tools/data) or as XML\n"
    "                      (.xml, JUCE's form of a value tree)\n"
    "  --name NAME         the library's name and folder name\n"
    "  --out FOLDER        where the library's folder is made (an older package\n"
    "                      there is replaced)\n"
    "  --sample-maps DIR   sample maps (XML files), copied into the library's pools\n"
    "  --audio-files DIR   audio files\n"
    "  --images DIR        images; \"Icon.png\" becomes the library's icon\n"
    "  --midi-files DIR    MIDI files\n"
    "  --user-presets DIR  user presets (banks and categories of .preset files)\n"
    "  --archive DIR       also writes the library as the sample archive users install:\n"
    "                      DIR/NAME.vpk1, .vpk2 ... with the package and the samples\n"
    "  --samples DIR       the sample files of the archive (monoliths: FLAC as it is,\n"
    "                      VLAC, WAV or AIFF encoded as FLAC); \"NAME.ch1.flac\"\n"
    "                      installs as the monolith \"NAME.ch1\"\n"
    "  --part-size BYTES   the largest size of an archive part (default: one part)\n"
    "  --quiet             print nothing but errors\n"
    "\n"
    "The library names its resources \"{EXP::NAME}\" followed by their path inside\n"
    "their folder. Exit status: 0 when the library was written, 1 when it could not\n"
    "be, 2 for a wrong command line.\n";

const vantor::harness::ToolCommandLine commandLine { "corvane-library", usageText, true };

const std::map<juce::String, juce::File LibraryBuilder::Input::*> folderOptions {
    { "--sample-maps", &LibraryBuilder::Input::sampleMaps },
    { "--audio-files", &LibraryBuilder::Input::audioFiles },
    { "--images", &LibraryBuilder::Input::images },
    { "--midi-files", &LibraryBuilder::Input::midiFiles },
    { "--user-presets", &LibraryBuilder::Input::userPresets },
};

} // namespace

int main (int argc, char* argv[])
{
    LibraryBuilder::Input input;
    juce::File output, archive, samples;
    juce::int64 partSize = 0;
    bool hasPartSize = false;
    bool quiet = false;

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    const auto ended = commandLine.read (argc, argv, quiet, [&] (const juce::String& option, const juce::String& value) -> juce::String
    {
        if (option == "--preset")
            input.preset = cwd.getChildFile (value);
        else if (option == "--name")
            input.name = value;
        else if (option == "--out")
            output = cwd.getChildFile (value);
        else if (option == "--archive")
            archive = cwd.getChildFile (value);
        else if (option == "--samples")
            samples = cwd.getChildFile (value);
        else if (option == "--part-size")
        {
            if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 15)
                return "--part-size needs a number of bytes";

            partSize = value.getLargeIntValue();
            hasPartSize = true;
        }
        else if (const auto f = folderOptions.find (option); f != folderOptions.end())
            input.*(f->second) = cwd.getChildFile (value);
        else
            return "unknown option " + option;

        return {};
    });

    if (ended.has_value())
        return *ended;

    if (input.preset == juce::File() || input.name.isEmpty() || output == juce::File())
        return commandLine.usage ("--preset, --name and --out are needed");

    if (archive == juce::File() && (samples != juce::File() || hasPartSize))
        return commandLine.usage ("--samples and --part-size belong to --archive");

    if (samples != juce::File() && ! samples.isDirectory())
    {
        std::cerr << "corvane-library: the sample folder " << samples.getFullPathName() << " does not exist" << std::endl;
        return 1;
    }

    if (! quiet)
        input.report = [] (const juce::String& step) { std::cout << step << std::endl; };

    // The working instance of the product writes its settings and scans its
    // expansion folder: it gets a home of its own, never the user's.
    const auto home = vantor::test::makeTemporaryHome ("corvane-library");
    int status = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        juce::File package;

        if (const auto r = LibraryBuilder::buildPackage (input, output, package); r.failed())
        {
            std::cerr << "corvane-library: " << r.getErrorMessage() << std::endl;
            status = 1;
        }
        else
        {
            if (! quiet)
                std::cout << "Wrote " << package.getFullPathName() << std::endl;

            if (archive != juce::File())
            {
                juce::Array<juce::File> parts;
                const auto files = samples != juce::File() ? LibraryBuilder::getSampleFiles (samples) : juce::Array<juce::File>();

                if (const auto written = LibraryBuilder::writeArchive (package.getParentDirectory(), files, archive, partSize, parts); written.failed())
                {
                    std::cerr << "corvane-library: " << written.getErrorMessage() << std::endl;
                    status = 1;
                }
                else if (! quiet)
                {
                    for (const auto& part : parts)
                        std::cout << "Wrote " << part.getFullPathName() << " (" << part.getSize() << " bytes)" << std::endl;
                }
            }
        }
    }

    home.deleteRecursively();
    return status;
}
