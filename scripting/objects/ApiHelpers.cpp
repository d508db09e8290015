#include "scripting/objects/ApiHelpers.h"

#include <cmath>

namespace vantor::ApiHelpers
{

namespace
{
constexpr int syncNotification = 911;
constexpr int asyncNotification = 912;
constexpr int asyncHiPriorityNotification = 913;

// The whole number a value stands for, when it is one of the notification
// constants; doubles are compared as they are (juce::var's own conversion
// of a double to int is undefined beyond the range of int).
bool isConstant (const juce::var& value, int constant) noexcept
{
    if (value.isInt() || value.isInt64())
        return (juce::int64) value == constant;

    if (value.isDouble())
    {
        const auto d = (double) value;
        return std::isfinite (d) && std::trunc (d) == (double) constant;
    }

    return false;
}

bool readsAsTrue (const juce::var& value) noexcept
{
    if (value.isVoid() || value.isUndefined())
        return false;

    if (value.isBool() || value.isInt() || value.isInt64())
        return (juce::int64) value != 0;

    if (value.isDouble())
    {
        const auto d = (double) value;
        return d != 0.0 && ! std::isnan (d);
    }

    if (value.isString())
        return value.toString().isNotEmpty();

    return true;
}
} // namespace

dispatch::DispatchType getDispatchType (const juce::var& value, bool allowNoNotification) noexcept
{
    if (isConstant (value, syncNotification))
        return dispatch::sendNotificationSync;

    if (isConstant (value, asyncNotification))
        return dispatch::sendNotificationAsync;

    if (isConstant (value, asyncHiPriorityNotification))
        return dispatch::sendNotificationAsyncHiPriority;

    if (! readsAsTrue (value))
        return allowNoNotification ? dispatch::dontSendNotification : dispatch::sendNotificationAsync;

    return dispatch::sendNotificationSync;
}

bool isSyncNotification (const juce::var& value) noexcept
{
    return getDispatchType (value, false) == dispatch::sendNotificationSync;
}

} // namespace vantor::ApiHelpers
