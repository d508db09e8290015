#include "scripting/objects/ApiHelpers.h"

#include "core/compression/ValueTreeReader.h"

#include <cmath>
#include <limits>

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

double toDoubleArgument (const juce::var& v) noexcept
{
    if (v.isDouble())
    {
        const auto d = (double) v;

        if (std::isnan (d))
            return 0.0;

        return juce::jlimit (-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), d);
    }

    return ValueTreeReader::toDouble (v, 0.0);
}

int toIntArgument (const juce::var& v) noexcept
{
    if (v.isDouble())
        return ValueTreeReader::clampToInt (toDoubleArgument (v), std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max(), 0);

    if (v.isInt64())
    {
        const auto i = (juce::int64) v;
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), i);
    }

    return ValueTreeReader::toInt (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
}

bool toBoolArgument (const juce::var& v) noexcept
{
    if (v.isDouble())
        return toDoubleArgument (v) != 0.0;

    return (bool) v;
}

} // namespace vantor::ApiHelpers
