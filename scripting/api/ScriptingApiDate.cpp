/*
 * Converts between milliseconds since 1970 and ISO 8601 text in static functions, so the
 * registered wrappers ignore their ApiClass pointer. Script values pass through toMilliseconds or
 * toText before a conversion sees them. The text is written here field by field, while reading it
 * is left to juce::Time.
 */
#include "scripting/api/ScriptingApiDate.h"

#include "core/compression/ValueTreeReader.h"
#include "scripting/objects/ApiHelpers.h"

#include <cstdio>
#include <cstdlib>

namespace vantor::ScriptingApi
{

namespace
{

// 0001-01-01T00:00:00 and 9999-12-31T23:59:59.999, UTC.
constexpr juce::int64 earliestMs = -62135596800000LL;
constexpr juce::int64 latestMs = 253402300799999LL;

juce::String toText (const juce::var& v)
{
    return ValueTreeReader::toText (v);
}

} // namespace

Date::Date (ProcessorWithScriptingContent* owner)
    : ApiClass (0),
      ScriptingObject (owner)
{
    addFunction1 ("getSystemTimeISO8601", [] (juce::var& r, ApiClass*, juce::var a)
                  { r = getSystemTimeISO8601 (ApiHelpers::toBoolArgument (a)); });
    addFunction0 ("getSystemTimeMs", [] (juce::var& r, ApiClass*) { r = getSystemTimeMs(); });
    addFunction2 ("millisecondsToISO8601", [] (juce::var& r, ApiClass*, juce::var a, juce::var b)
                  { r = millisecondsToISO8601 (toMilliseconds (a), ApiHelpers::toBoolArgument (b)); });
    addFunction1 ("ISO8601ToMilliseconds", [] (juce::var& r, ApiClass*, juce::var a)
                  { r = ISO8601ToMilliseconds (toText (a)); });
}

juce::String Date::getSystemTimeISO8601 (bool includeDividerCharacters)
{
    return millisecondsToISO8601 (getSystemTimeMs(), includeDividerCharacters);
}

juce::int64 Date::getSystemTimeMs()
{
    return juce::Time::currentTimeMillis();
}

juce::String Date::millisecondsToISO8601 (juce::int64 milliseconds, bool includeDividerCharacters)
{
    // Limited here as well as in toMilliseconds, because C++ callers and getSystemTimeISO8601
    // arrive without that step.
    const juce::Time t (juce::jlimit (earliestMs, latestMs, milliseconds));
    const auto ms = t.getMilliseconds();

    // Written without the C library's number formatting, whose decimal
    // point follows the process's locale.
    char text[64];
    // JUCE counts months from 0, hence the + 1. Seconds and milliseconds are separate integers
    // joined by a literal point.
    std::snprintf (text, sizeof (text), includeDividerCharacters ? "%04d-%02d-%02dT%02d:%02d:%02d.%03d"
                                                                 : "%04d%02d%02dT%02d%02d%02d.%03d",
                   t.getYear(), t.getMonth() + 1, t.getDayOfMonth(), t.getHours(), t.getMinutes(),
                   t.getSeconds(), ms);

    juce::String result (text);
    const auto offsetMinutes = t.getUTCOffsetSeconds() / 60;

    if (offsetMinutes == 0)
        return result + "Z";

    // The sign is written on its own and the fields come from the magnitude: -210 minutes give
    // "-03:30", and -30 minutes give "-00:30", where a signed hour of 0 would lose the minus.
    const auto magnitude = std::abs (offsetMinutes);
    std::snprintf (text, sizeof (text), includeDividerCharacters ? "%c%02d:%02d" : "%c%02d%02d",
                   offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return result + juce::String (text);
}

juce::int64 Date::ISO8601ToMilliseconds (const juce::String& iso8601)
{
    // Empty and overlong texts skip the parser. Their 0 can't be told from a valid text for the
    // start of 1970.
    if (iso8601.isEmpty() || iso8601.length() > 64)
        return 0;

    return juce::Time::fromISO8601 (iso8601).toMilliseconds();
}

juce::int64 Date::toMilliseconds (const juce::var& value) noexcept
{
    // A value that can't be read becomes 0, which lies within the limits and so stands for the
    // start of 1970.
    return juce::jlimit (earliestMs, latestMs, ValueTreeReader::toInt64 (value, 0));
}

} // namespace vantor::ScriptingApi
