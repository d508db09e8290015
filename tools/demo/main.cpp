// corvane-demo-tones: writes the sample material of the demo library
// (DemoTones.h) as FLAC, ready for the library builder's archive.
//
//   corvane-demo-tones --out FOLDER

#include "tools/demo/DemoTones.h"
#include "tools/library/PendingFiles.h"
#include "tools/library/ToolCommandLine.h"

#include <iostream>

namespace
{

const juce::String usageText = juce::String ("usage: corvane-demo-tones --out FOLDER\n\n"
                                             "Writes FOLDER/") + vantor::harness::DemoTones::fileName()
                               + ": three synthesised tones (C3, C4, C5,\n"
                                 "1.5 s each, 16-bit stereo at 48 kHz), the monolith of the demo library.\n"
                                 "Exit status: 0 when the file was written, 1 when it could not be, 2 for a\n"
                                 "wrong command line.\n";

} // namespace

int main (int argc, char* argv[])
{
    // The raw UTF-8 pointer stays valid for the whole run because usageText has static storage.
    const vantor::harness::ToolCommandLine commandLine { "corvane-demo-tones", usageText.toRawUTF8(), true, { { "--out" } } };
    juce::File folder;
    bool quiet = false;

    // The callback ignores the option's name, since "--out" is the sole entry in the list above.
    const auto ended = commandLine.read (argc, argv, quiet, [&] (const juce::String&, const juce::String& value)
    {
        // A relative value is resolved against the working directory, so "demo" run in /work gives
        // /work/demo; an absolute path stands as it is.
        folder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        return juce::String();
    });

    if (ended.has_value())
        return *ended;

    // The callback stores a full path, so a folder still equal to the empty File means that no
    // "--out" was taken.
    if (folder == juce::File())
        return commandLine.usage ("--out is needed");

    const auto file = folder.getChildFile (vantor::harness::DemoTones::fileName());
    vantor::harness::PendingFiles output;
    juce::String error;
    const auto temporary = output.add (file, error);

    // The order matters: writeFlac fills the file that add returned, and commit runs only once
    // that has succeeded.
    if (temporary == juce::File() || ! vantor::harness::DemoTones::writeFlac (temporary) || ! output.commit (error))
    {
        // writeFlac reports a bare false, so error can be empty here and the colon is then left
        // out.
        std::cerr << "corvane-demo-tones: " << file.getFullPathName() << " could not be written"
                  << (error.isNotEmpty() ? ": " + error : juce::String()) << "\n";
        return 1;
    }

    std::cout << "Wrote " << file.getFullPathName() << " (" << file.getSize() << " bytes)\n";
    return 0;
}
