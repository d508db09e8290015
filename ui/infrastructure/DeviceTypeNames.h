#pragma once

// The engine's device types and their display names, with the process-wide
// current device type (the plug-in always runs as Desktop).
//
// Threads: any thread; the current type is one atomic value.

#include <juce_core/juce_core.h>

namespace vantor
{

enum class DeviceType : int
{
    Desktop = 0,
    iPad = 1,
    iPadAUv3 = 2,
    iPhone = 3,
    iPhoneAUv3 = 4
};

// "Desktop", "iPad", "iPadAUv3", "iPhone", "iPhoneAUv3" for 0 to 4; -1 means
// the current device type; any other value gives an empty string.
juce::String getDeviceName (int type);

int getCurrentDeviceType() noexcept;
void setCurrentDeviceType (int type) noexcept;

// Any type above Desktop counts as a touch device.
bool isTouchDevice() noexcept;

} // namespace vantor
