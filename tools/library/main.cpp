// corvane-library: makes an instrument library from a module tree and its
// resources (see LibraryBuilder.h).
//
//   corvane-library --preset FILE --name NAME --out FOLDER
//                   [--sample-maps DIR] [--audio-files DIR] [--images DIR]
//                   [--midi-files DIR] [--user-presets DIR]
//                   [--archive DIR [--samples DIR] [--part-size BYTES]] [--quiet]

#include "tests/support/files/TemporaryHome.h"
#include "tools/library/LibraryBuilder.h"
#include "tools/library/ToolCommandLine.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <map>

using vantor::harness::LibraryBuilder;

namespace
{

// Printed in full after "--help" and after every wrong command line. An option described here
// works only if commandLine below lists it too, since read refuses unlisted options, and if main's
// option reader handles it.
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
    "  --part-size BYTES   the largest size of an archive part (default: one part); at\n"
    "                      least the package's size and one block of 16384 bytes\n"
    "  --quiet             print nothing but errors\n"
    "\n"
    "The library names its resources \"{EXP::NAME}\" followed by their path inside\n"
    "their folder. An archive needs the file of every monolith that the library's\n"
    "sample maps name. Nothing is written unless everything is: the package and\n"
    "the archive's parts are put in place together. Exit status: 0 when the\n"
    "library was written, 1 when it could not be, 2 for a wrong command line.\n";

// Since the list is not empty, read refuses any option outside it before looking at its value.
// Each entry takes a value except "--quiet", whose false makes it a switch: "--quiet=1" ends with
// "--quiet takes no value".
const vantor::harness::ToolCommandLine commandLine { "corvane-library", usageText, true,
                                                     { { "--preset" }, { "--name" }, { "--out" }, { "--sample-maps" },
                                                       { "--audio-files" }, { "--images" }, { "--midi-files" },
                                                       { "--user-presets" }, { "--archive" }, { "--samples" },
                                                       { "--part-size" }, { "--quiet", false } } };

// Maps an option to the member of Input it fills, so main handles all resource folders in one
// branch. Another folder option needs a row here and an entry in commandLine; without the row,
// main's reader reports it as unknown.
const std::map<juce::String, juce::File LibraryBuilder::Input::*> folderOptions {
    { "--sample-maps", &LibraryBuilder::Input::sampleMaps },
    { "--audio-files", &LibraryBuilder::Input::audioFiles },
    { "--images", &LibraryBuilder::Input::images },
    { "--midi-files", &LibraryBuilder::Input::midiFiles },
    { "--user-presets", &LibraryBuilder::Input::userPresets },
};

// For work that could not be done, as opposed to a wrong command line, which ends with 2 through
// commandLine.usage. It prints to the error output even under "--quiet", and returns the status so
// that callers can write "return fail (...)".
int fail (const juce::String& message)
{
    std::cerr << "corvane-library: " << message << std::endl;
    return 1;
}

// The package, and the archive where one is asked for, put in place
// together once all of it is written.
int build (const LibraryBuilder::Input& input, const juce::File& output, const juce::File& archive,
           const juce::File& samples, juce::int64 partSize, bool quiet)
{
    if (const auto r = LibraryBuilder::checkInput (input); r.failed())
        return fail (r.getErrorMessage());

    // A default File means "--samples" was not given. The list is then empty, and the check below
    // decides whether the archive can do without sample files.
    const auto files = samples != juce::File() ? LibraryBuilder::getSampleFiles (samples) : juce::Array<juce::File>();

    // Done before the package is built, so a missing sample file ends the run before that work
    // starts.
    if (archive != juce::File())
    {
        juce::StringArray missing;

        // Two outcomes are kept apart: a failed result means the check itself could not be
        // completed, while a filled list means it was completed and found monoliths without files.
        if (const auto r = LibraryBuilder::findMissingMonoliths (input, files, missing); r.failed())
            return fail (r.getErrorMessage());

        if (! missing.isEmpty())
            return fail ("the library's sample maps name the monoliths " + missing.joinIntoString (", ") + ", which "
                         + (samples != juce::File() ? "the sample folder " + samples.getFullPathName() + " lacks"
                                                    : juce::String ("need their files in a sample folder (--samples)"))
                         + " (a monolith \"NAME.ch1\" comes from NAME.ch1.flac, .wav, .aif, .aiff or NAME.ch1 itself)");
    }

    // Kept in memory because it is used twice, as info.vxi and inside the archive, so both get the
    // same bytes.
    juce::MemoryBlock package;

    if (const auto r = LibraryBuilder::buildPackage (input, package); r.failed())
        return fail (r.getErrorMessage());

    // Shared by the package and the archive's parts. Both must be added before the single commit
    // below; each earlier return leaves without committing.
    vantor::harness::PendingFiles pending;
    juce::String error;

    if (! pending.add (output.getChildFile (input.name).getChildFile ("info.vxi"), package, error))
        return fail ("the package could not be written: " + error);

    // partSize is 0 here when "--part-size" was not given, which stands for the usage text's
    // default of one part.
    if (archive != juce::File())
        if (const auto r = LibraryBuilder::writeArchive (input.name, package, files, archive, partSize, pending); r.failed())
            return fail (r.getErrorMessage());

    if (! pending.commit (error))
        return fail (error);

    // Comes after the commit because getSize reads the files at their final paths.
    if (! quiet)
        for (const auto& f : pending.getTargets())
            std::cout << "Wrote " << f.getFullPathName() << " (" << f.getSize() << " bytes)" << std::endl;

    return 0;
}

} // namespace

// Options are read and checked first, and those exits need no cleanup. Only then is the temporary
// home made, JUCE started inside it and the library built.
int main (int argc, char* argv[])
{
    LibraryBuilder::Input input;
    juce::File output, archive, samples;
    juce::int64 partSize = 0;
    // Kept apart from partSize because 0 is also a value the option accepts: "--part-size 0"
    // without "--archive" must still be refused.
    bool hasPartSize = false;
    bool quiet = false;

    // Base for relative paths: started in /work, "--out lib" gives /work/lib, while an absolute
    // path such as /tmp/lib is taken as it is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // The returned text decides how read goes on: empty means the option was accepted, anything
    // else is printed with the usage text and ends the tool with 2. An option given twice keeps
    // its last value. "--quiet" does not arrive here, as read sets that flag itself.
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
            // Accepts 0 to 1099511627776 (2 to the power of 40); "64K", "-1" and larger numbers
            // all give nothing and so the same message. The cast comes before the shift because
            // shifting a 32-bit int by 40 is undefined.
            const auto size = vantor::harness::ToolCommandLine::readWholeNumber (value, 0, (juce::int64) 1 << 40);

            if (! size.has_value())
                return "--part-size needs a number of bytes";

            partSize = *size;
            hasPartSize = true;
        }
        else if (const auto f = folderOptions.find (option); f != folderOptions.end())
            input.*(f->second) = cwd.getChildFile (value);
        else
            return "unknown option " + option;

        return {};
    });

    // Holds 0 after "--help" and 2 after a wrong command line; empty means the tool goes on.
    if (ended.has_value())
        return *ended;

    // An untouched File equals juce::File(), which is how a missing option shows. "--name=" with
    // nothing after it is caught here too.
    if (input.preset == juce::File() || input.name.isEmpty() || output == juce::File())
        return commandLine.usage ("--preset, --name and --out are needed");

    if (archive == juce::File() && (samples != juce::File() || hasPartSize))
        return commandLine.usage ("--samples and --part-size belong to --archive");

    // Ends with 1, not 2: the command line is well formed, but the folder it names is not there.
    if (samples != juce::File() && ! samples.isDirectory())
        return fail ("the sample folder " + samples.getFullPathName() + " does not exist");

    if (! quiet)
        input.report = [] (const juce::String& step) { std::cout << step << std::endl; };

    // The working instance of the product writes its settings and scans its
    // expansion folder: it gets a home of its own, never the user's.
    const auto home = vantor::test::makeTemporaryHome ("corvane-library");
    // Declared outside the block so that the result outlives JUCE's shutdown and the removal of
    // the home.
    int status = 0;

    {
        // The braces end JUCE's lifetime before the home is deleted, so nothing it does while
        // shutting down finds the folder gone.
        const juce::ScopedJuceInitialiser_GUI juce;
        status = build (input, output, archive, samples, partSize, quiet);
    }

    // Reached after a failed build as well, since build reports failure through its return value.
    home.deleteRecursively();
    return status;
}
