#pragma once

// Windows on the test display: Xvfb runs without a window manager, which
// refuses some of the window properties JUCE sets when a window (an alert
// window, a component on the desktop) is made; Xlib's default handler would
// end the process for such a harmless error. Tests that put windows on the
// display call this first (again after the window exists, as JUCE may
// install its own handler when it opens the display).

namespace vantor::test
{

void ignoreXErrorsOfMissingWindowManager();

} // namespace vantor::test
