// corvane-icon-paths: writes the interface's icon script from the icon
// drawings (IconDrawings.h), or prints each drawing's stored form (for icon
// sets that C++ sources hold).
//
//   corvane-icon-paths [--drawings FILE] [--out FILE | --print-data]

#include "tools/artwork/IconDrawings.h"
#include "tools/library/PendingFiles.h"
#include "tools/library/ToolCommandLine.h"

#include <iostream>

namespace
{

const char* const usageText = "usage: corvane-icon-paths [--drawings FILE] [--out FILE | --print-data]\n\n"
                              "Reads the icon drawings (by default tools/artwork/icons/Icons.txt of the\n"
                              "source tree) and writes the interface's icon script (by default\n"
                              "project/embedded/scripts/Paths.js).\n"
                              "--print-data writes no file and prints one line per icon instead: its\n"
                              "name, a blank and its stored form.\n"
                              "Exit status: 0 when the script was written, 1 when the drawings could not\n"
                              "be read or the script not be written, 2 for a wrong command line.\n";

} // namespace

// Checks run in order of cost to the user: command line, drawings file, its contents. The script
// is touched only after all icons have been read, so a faulty drawing leaves the old script as it
// was.
int main (int argc, char* argv[])
{
    const vantor::harness::ToolCommandLine commandLine { "corvane-icon-paths", usageText, true, { { "--drawings" }, { "--out" }, { "--print-data", false } } };
    const juce::File source (CORVANE_SOURCE_DIR);
    auto drawings = source.getChildFile ("tools/artwork/icons/Icons.txt");
    auto script = source.getChildFile ("project/embedded/scripts/Paths.js");
    bool quiet = false, printData = false;

    const auto ended = commandLine.read (argc, argv, quiet, [&] (const juce::String& option, const juce::String& value)
    {
        // Any option other than these two lands in script, so a new one needs its own branch. A
        // relative value is taken from the working directory, while the defaults lie in the source
        // tree; an absolute value replaces the directory.
        if (option == "--print-data")
            printData = true;
        else
            (option == "--drawings" ? drawings : script) = juce::File::getCurrentWorkingDirectory().getChildFile (value);

        return juce::String();
    });

    // A value here is the exit status to end with, and the drawings are not looked at.
    if (ended.has_value())
        return *ended;

    if (! drawings.existsAsFile())
    {
        std::cerr << "corvane-icon-paths: no drawings at " << drawings.getFullPathName() << "\n";
        return 1;
    }

    juce::String error;
    const auto icons = vantor::artwork::IconDrawings::read (drawings.loadFileAsString(), error);

    // read sets error whenever it returns no icons, so the empty list is enough to test. A file
    // that can't be loaded gives an empty text and is reported as "no icons".
    if (icons.empty())
    {
        std::cerr << "corvane-icon-paths: " << drawings.getFullPathName() << ": " << error << "\n";
        return 1;
    }

    // Returns before the script is written, so --out has no effect together with --print-data.
    if (printData)
    {
        for (const auto& icon : icons)
            std::cout << icon.name << " " << vantor::artwork::IconDrawings::toData (icon.path) << "\n";

        return 0;
    }

    // Written beside the script and checked for its whole size before it
    // takes the script's place.
    vantor::harness::PendingFiles output;
    // Kept in a variable because toRawUTF8 points into the string's own storage, which must
    // outlive its use below.
    const auto text = vantor::artwork::IconDrawings::toScript (icons);

    // commit runs only if add succeeded. error is still empty from the successful read, so a text
    // in it now comes from one of these two calls.
    if (! output.add (script, text.toRawUTF8(), text.getNumBytesAsUTF8(), error) || ! output.commit (error))
    {
        std::cerr << "corvane-icon-paths: " << script.getFullPathName() << " could not be written"
                  << (error.isNotEmpty() ? ": " + error : juce::String()) << "\n";
        return 1;
    }

    std::cout << "Wrote " << icons.size() << " icons into " << script.getFullPathName() << "\n";
    return 0;
}
