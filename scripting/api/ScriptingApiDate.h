#pragma once

// Date: the global script object "Date" of the script MIDI processors, which
// turns the system time in milliseconds into ISO 8601 text and back:
//
//   getSystemTimeISO8601 (includeDividerCharacters)   the time now, local
//   getSystemTimeMs ()                                ms since 1970 (UTC)
//   millisecondsToISO8601 (ms, includeDividerCharacters)
//   ISO8601ToMilliseconds (text)                      0 when it reads none
//
// The text is local time, "2026-12-16T03:20:05.123+01:00" with divider
// characters and "20261216T032005.123+0100" without: the date, "T", the time
// with milliseconds, then "Z" where local time is UTC, else the offset.
// JUCE's own writer gives the minutes of a negative offset a sign of their
// own ("-03:-30"); here the offset's sign comes once, before the hours, and
// the decimal point is always ".". Milliseconds from a script are read with
// the checked conversions and kept within the years 1 ... 9999.
//
// Threads: any thread that runs a script; the object keeps no state.

#include "scripting/objects/ScriptingBaseObjects.h"

namespace vantor::ScriptingApi
{

class Date : public ApiClass,
             public ScriptingObject
{
public:
    explicit Date (ProcessorWithScriptingContent* owner);

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Date"; }

    static juce::String getSystemTimeISO8601 (bool includeDividerCharacters);
    static juce::int64 getSystemTimeMs();
    static juce::String millisecondsToISO8601 (juce::int64 milliseconds, bool includeDividerCharacters);
    static juce::int64 ISO8601ToMilliseconds (const juce::String& iso8601);

    // The milliseconds a script value stands for (0 for what is no number),
    // within the years 1 ... 9999.
    static juce::int64 toMilliseconds (const juce::var& value) noexcept;

    JUCE_DECLARE_NON_COPYABLE (Date)
};

} // namespace vantor::ScriptingApi
