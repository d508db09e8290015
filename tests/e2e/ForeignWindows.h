#pragma once

// Windows of other programs on the test display, as the X server lists
// them (kept apart from the tests' JUCE code: Xlib's macros stay in
// ForeignWindows.cpp).
//
// Threads: any thread; each call opens a display connection of its own.

namespace vantor::test
{

// Whether a top-level window of another process (its _NET_WM_PID set and
// not this process's) is mapped on the display with exactly these bounds.
bool foreignWindowShows (int x, int y, int width, int height);

} // namespace vantor::test
