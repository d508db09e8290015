#pragma once

// The files of the script DSP module libraries and their opening.
//
// A library named N lives in one folder as one file: "N_x64.dll" on
// Windows, "N_x64.so" here (and "N_x64.dylib" on macOS). Only names made of
// letters, digits, "_" and "-" name a library: any other text (a separator,
// "..", an empty name) names none, so a script's text never reaches a file
// outside the folder. A file that, its links followed, is no direct child of
// the folder (its links followed as well) is refused too.
//
// Opening goes through juce::DynamicLibrary (dlopen with RTLD_LOCAL here,
// LoadLibrary on Windows); the entry points are looked up by name.
//
// Threads: any but the audio thread (file system, loader).

#include <juce_core/juce_core.h>

namespace vantor::platform
{

// Whether the text may name a library (not empty, at most 128 characters of
// A-Z, a-z, 0-9, "_" and "-").
bool isValidDspLibraryName (const juce::String& name);

// name + "_x64" + the platform's library extension.
juce::String getDspLibraryFileName (const juce::String& name);

// The existing library file of the name in the folder; an empty file for an
// invalid name, a missing folder or file, a folder of that name, or a file
// that is no direct child of the folder.
juce::File findDspLibraryFile (const juce::File& folder, const juce::String& name);

// Opens the file with the library object (closing what it held); false when
// the file cannot be loaded as a library.
bool openDspLibrary (juce::DynamicLibrary& library, const juce::File& file);

} // namespace vantor::platform
