#pragma once

// The AAX bundle's folder icon: read-only on the bundle folder and on its
// parent, hidden and system on the bundle's "desktop.ini" when it has one,
// set by the system's attribute program (platform/attrib/AttribSeam.h).
// The first failure ends the routine; attributes set before stay set.
//
// Threads: the caller's (any but the audio thread); each run is waited for.

#include "platform/attrib/AttribSeam.h"

namespace vantor::installer
{

// Success, or "Folder does not exist: <folder>", a run's start error text,
// or the fixed text of the run that failed.
juce::Result fix_aax_icon (const juce::String& folderPath, const platform::AttribRunner& runner);

// The same with the system's attribute program.
juce::Result fix_aax_icon (const juce::String& folderPath);

} // namespace vantor::installer
