/*
 * Answers from the innermost living ScopedMainDisplay, or else from JUCE's primary display. The
 * scopes form a stack through their previous pointers, so they must end in reverse order.
 */
#include "platform/display/DisplaySeam.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::platform
{

namespace
{
ScopedMainDisplay* currentOverride = nullptr;
// Points into the living override object, not at a copy.
const MainDisplayInfo* currentInfo = nullptr;
} // namespace

MainDisplayInfo getMainDisplayInfo()
{
    if (currentInfo != nullptr)
        return *currentInfo;

    MainDisplayInfo info;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        info.scale = display->scale;
        info.usableHeight = display->userArea.getHeight();
    }

    return info;
}

ScopedMainDisplay::ScopedMainDisplay (MainDisplayInfo i)
    : info (i), previous (currentOverride)
{
    currentOverride = this;
    currentInfo = &info;
}

ScopedMainDisplay::~ScopedMainDisplay()
{
    currentOverride = previous;
    // Back to the outer scope's values, or to the real display when none is left.
    currentInfo = previous != nullptr ? &previous->info : nullptr;
}

} // namespace vantor::platform
