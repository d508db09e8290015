// The notification argument of script methods as a dispatch type.

#include "scripting/objects/ApiHelpers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace vantor
{
namespace
{

using namespace dispatch;

TEST (ApiHelpers, NotificationArgumentsBecomeDispatchTypes)
{
    struct Case
    {
        juce::var value;
        DispatchType withNoNotification, without;
    };

    const Case cases[] = {
        { 911, sendNotificationSync, sendNotificationSync },
        { 911.0, sendNotificationSync, sendNotificationSync },
        { 912, sendNotificationAsync, sendNotificationAsync },
        { (juce::int64) 913, sendNotificationAsyncHiPriority, sendNotificationAsyncHiPriority },
        { true, sendNotificationSync, sendNotificationSync },
        { 1, sendNotificationSync, sendNotificationSync },
        { "yes", sendNotificationSync, sendNotificationSync },
        { 1.0e300, sendNotificationSync, sendNotificationSync },
        { false, dontSendNotification, sendNotificationAsync },
        { 0, dontSendNotification, sendNotificationAsync },
        { "", dontSendNotification, sendNotificationAsync },
        { juce::var::undefined(), dontSendNotification, sendNotificationAsync },
        { juce::var(), dontSendNotification, sendNotificationAsync },
        { std::numeric_limits<double>::quiet_NaN(), dontSendNotification, sendNotificationAsync },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];

        EXPECT_EQ (ApiHelpers::getDispatchType (c.value, true), c.withNoNotification) << "case " << i;
        EXPECT_EQ (ApiHelpers::getDispatchType (c.value, false), c.without) << "case " << i;
        EXPECT_EQ (ApiHelpers::isSyncNotification (c.value), c.without == sendNotificationSync) << "case " << i;
    }
}

} // namespace
} // namespace vantor
