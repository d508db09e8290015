// corvane-demo-tones: writes the sample material of the demo library
// (DemoTones.h) as FLAC, ready for the library builder's archive.
//
//   corvane-demo-tones --out FOLDER

#include "tools/demo/DemoTones.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 3 || juce::String (argv[1]) != "--out")
    {
        std::cerr << "usage: corvane-demo-tones --out FOLDER\n\n"
                     "Writes FOLDER/" << vantor::harness::DemoTones::fileName() << ": three synthesised tones (C3, C4, C5,\n"
                     "1.5 s each, 16-bit stereo at 48 kHz), the monolith of the demo library.\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[2]));
    const auto file = folder.getChildFile (vantor::harness::DemoTones::fileName());

    if (! folder.createDirectory() || ! vantor::harness::DemoTones::writeFlac (file))
    {
        std::cerr << "corvane-demo-tones: " << file.getFullPathName() << " could not be written\n";
        return 1;
    }

    std::cout << "Wrote " << file.getFullPathName() << " (" << file.getSize() << " bytes)\n";
    return 0;
}
