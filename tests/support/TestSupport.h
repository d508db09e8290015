#pragma once

// Shared helpers of every test executable. The shared test main points HOME,
// the XDG folders and the documents folder at a fresh temporary folder before
// JUCE starts, so no test ever sees the real home folder.

#include <juce_events/juce_events.h>

#include <functional>

namespace vantor::test
{

// The temporary home folder of this test process.
juce::File testHome();

// Runs the JUCE message loop until `condition` is true or `timeoutMs` passes.
// Returns whether the condition became true. The default deadline is long
// (30 s): a wait ends as soon as its state is there, while a loaded machine
// (every test at once, a sanitizer build) can keep another thread from
// running for seconds; only a wait that fails takes the whole of it.
bool pumpUntil (std::function<bool()> condition, int timeoutMs = 30000);

// Runs the message loop for a fixed time (for "nothing else arrives" checks).
void pumpFor (int milliseconds);

// Whether an X display is available (GUI tests skip themselves without one).
bool hasDisplay();

// The elements of an array value as texts joined by the separator ("" for
// a value that is no array).
inline juce::String joinedValues (const juce::var& array, const juce::String& separator = ",")
{
    juce::StringArray parts;

    if (auto* a = array.getArray())
        for (const auto& v : *a)
            parts.add (v.toString());

    return parts.joinIntoString (separator);
}

} // namespace vantor::test
