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
// Returns whether the condition became true.
bool pumpUntil (std::function<bool()> condition, int timeoutMs = 5000);

// Runs the message loop for a fixed time (for "nothing else arrives" checks).
void pumpFor (int milliseconds);

// Whether an X display is available (GUI tests skip themselves without one).
bool hasDisplay();

} // namespace vantor::test
