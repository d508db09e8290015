#pragma once

// The pointer of the test display driven through the XTest extension, as a
// user's hand drives it: moves and presses of any button (the back and
// forward buttons 8 and 9 among them), each flushed to the server before the
// call returns, so that the server's pointer state has them at once. What is
// held when the process ends is let go by the server with the connection.
//
// The display is shared by the tests that run at the same time: a test that
// moves the pointer holds the display lock of tests/e2e/SnapshotLock.h.
//
// Threads: the test's thread.

#include <juce_graphics/juce_graphics.h>

namespace vantor::test::fakePointer
{

// Whether the display takes fake input (a display with XTest).
bool isAvailable();

// The pointer moved to the screen position (physical pixels).
void moveTo (juce::Point<int> screenPosition);

// Button n (1 left, 2 middle, 3 right, 8 back, 9 forward) pressed or
// released where the pointer is.
void setButton (int n, bool down);

} // namespace vantor::test::fakePointer
