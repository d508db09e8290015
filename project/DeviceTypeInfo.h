#pragma once

// The default bounds of a script interface for the process-wide device type
// (ui/infrastructure/DeviceTypeNames.h), and the reset to Desktop, the only
// type the plug-in runs as.
//
// Threads: any.

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

struct DeviceTypeInfo
{
    // Desktop and iPad 1024 x 768, iPadAUv3 1024 x 335, iPhone 568 x 320,
    // iPhoneAUv3 568 x 172, all at 0, 0; an empty rectangle for any other type.
    static juce::Rectangle<int> getDefaultBounds();

    // Sets the device type to Desktop (0).
    static void resetToDesktop();
};

} // namespace vantor
