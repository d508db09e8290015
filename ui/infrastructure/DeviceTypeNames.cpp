/*
 * Holds one process-wide device type number, initially Desktop, which the touch test reads and the
 * name lookup uses when given -1.
 */
#include "ui/infrastructure/DeviceTypeNames.h"

#include <atomic>

namespace vantor
{

namespace
{
std::atomic<int>& currentType()
{
    static std::atomic<int> type { (int) DeviceType::Desktop };
    return type;
}
} // namespace

juce::String getDeviceName (int type)
{
    // Replaced once, without recursion: if the stored type is itself -1, the switch falls to its
    // empty default.
    if (type == -1)
        type = getCurrentDeviceType();

    switch (type)
    {
        case 0: return "Desktop";
        case 1: return "iPad";
        case 2: return "iPadAUv3";
        case 3: return "iPhone";
        case 4: return "iPhoneAUv3";
        default: return {};
    }
}

int getCurrentDeviceType() noexcept
{
    return currentType().load();
}

void setCurrentDeviceType (int type) noexcept
{
    currentType().store (type);
}

bool isTouchDevice() noexcept
{
    return getCurrentDeviceType() > 0;
}

} // namespace vantor
