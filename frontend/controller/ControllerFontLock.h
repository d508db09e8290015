#pragma once

// The lock of the controllers' font entries and global fonts: paint routines
// ask for fonts by name on script threads (MainController::getFontFromString,
// getStringWidthForFont) while restoreCustomFonts and setGlobalFont write
// them. Readers take its read side, those two and the shutdown its write
// side. One lock for the process: font lookups are short and rare next to
// what they draw. Any thread; never taken on an audio thread.

#include <juce_core/juce_core.h>

namespace vantor
{

juce::ReadWriteLock& getControllerFontLock();

} // namespace vantor
