#pragma once

// StandardErrorEcho: the console's error lines and the overlay messages, as
// the product sends them, also written to the process's standard error. For
// hosts that show no window and no console (the command-line host harness
// sets the variable before it loads the plug-in), so that a render whose
// script failed to compile or whose samples are missing says why. Off
// unless the environment variable CORVANE_CONSOLE_STDERR is set (to
// anything but "0") when the console or the broadcaster is made.
//
// Each message goes out whole as "<kind>: <text>" and a line feed: "console
// error" with the console's line (the module's id, ": ", the text), when the
// console's update moves it into the document; "overlay" with the overlay's
// text (the sent one, or the state's default text), when it is sent (one
// sent on the audio thread when it is delivered).
//
// Threads: isRequested from any thread; write from any thread but the audio
// thread (it allocates and does I/O).

#include <juce_core/juce_core.h>

#include <cstdio>

namespace vantor::StandardErrorEcho
{

inline constexpr const char* variable = "CORVANE_CONSOLE_STDERR";

inline bool isRequested()
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    return value.isNotEmpty() && value != "0";
}

inline void write (const char* kind, const juce::String& text)
{
    const auto line = juce::String (kind) + ": " + text + "\n";
    std::fputs (line.toRawUTF8(), stderr);
    std::fflush (stderr);
}

} // namespace vantor::StandardErrorEcho
