#pragma once

// A top-level window on the test display, driven as a user would: found by
// the process that made it (_NET_WM_PID) and its title, raised, clicked with
// the display's own pointer through the XTest extension (the press and
// release reach whatever window lies under the point, here the web view's
// process), and read back through the Composite extension, off-screen, so
// that a window of another test over it does not show in the image.
//
// The test processes share one display and its pointer: a test holds the
// display lock (WindowDriver::Lock, across processes) from its first click
// to its last image.
//
// Threads: the test's thread; the driver has a display connection of its
// own, apart from JUCE's.

#include "tests/e2e/SnapshotLock.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace vantor::test
{

class WindowDriver
{
public:
    WindowDriver();
    ~WindowDriver();

    // False without a display, or when it lacks XTest or Composite: the
    // caller skips then.
    bool isUsable() const noexcept { return usable; }
    juce::String whyNotUsable() const { return problem; }

    // The first mapped top-level window of the process with that title (0:
    // none yet).
    unsigned long findWindow (int processId, const juce::String& title) const;

    // Reads the window off-screen from now on (also while it is covered).
    void redirect (unsigned long window);

    // The window's bounds on the screen (empty once it went).
    juce::Rectangle<int> getScreenBounds (unsigned long window) const;

    // Puts the window on top and moves it (its top left corner).
    void raiseAndMove (unsigned long window, juce::Point<int> topLeft);

    // A press and release of the main button at the point of the window
    // (window coordinates), after the pointer moved there.
    void click (unsigned long window, juce::Point<int> point);

    // What the window shows now, opaque, at its own size (an invalid image
    // when it cannot be read).
    juce::Image capture (unsigned long window) const;

    // Waits until two images taken 150 ms apart are alike and pass the
    // check (a check of nothing: any settled image), at most timeoutMs;
    // gives the last image. The message loop of this process runs meanwhile.
    juce::Image captureSettled (unsigned long window, std::function<bool (const juce::Image&)> check, int timeoutMs);

    // The lock on the display that the tests share (the editors' snapshot
    // lock: a process that ends lets it go with its descriptor).
    using Lock = SnapshotLock;

private:
    struct Connection;
    std::unique_ptr<Connection> x;
    bool usable = false;
    juce::String problem;
};

// Whether two images are alike: the size and every channel within the
// given difference, on all but the fraction of the pixels.
bool areAlike (const juce::Image& a, const juce::Image& b, int channel = 2, double fraction = 0.0);

} // namespace vantor::test
