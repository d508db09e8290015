/*
 * Maps the current device type to a fixed interface size and can set that type back to Desktop.
 */
#include "project/DeviceTypeInfo.h"

#include "ui/infrastructure/DeviceTypeNames.h"

namespace vantor
{

juce::Rectangle<int> DeviceTypeInfo::getDefaultBounds()
{
    // The type is compared as a plain int, so a value outside the listed cases ends in the empty
    // rectangle.
    switch (getCurrentDeviceType())
    {
        case (int) DeviceType::Desktop:
        case (int) DeviceType::iPad:       return { 0, 0, 1024, 768 };
        case (int) DeviceType::iPadAUv3:   return { 0, 0, 1024, 335 };
        case (int) DeviceType::iPhone:     return { 0, 0, 568, 320 };
        case (int) DeviceType::iPhoneAUv3: return { 0, 0, 568, 172 };
        default:                           return {};
    }
}

void DeviceTypeInfo::resetToDesktop()
{
    setCurrentDeviceType ((int) DeviceType::Desktop);
}

} // namespace vantor
