#pragma once

// Windows on the test display: Xvfb runs without a window manager, so the
// window-manager atoms that JUCE sets on a new window (an alert window, a
// component on the desktop) do not exist and JUCE hands None to
// XChangeProperty. A JUCE application ignores every X error with a handler
// of its own; a test executable is no application, so Xlib's default handler
// would end the process. The test main installs this handler once: it ignores
// BadAtom errors alone and hands every other error to Xlib's handler, which
// reports it and ends the process, so no real fault is hidden.

namespace vantor::test
{

void ignoreXErrorsOfMissingWindowManager();

} // namespace vantor::test
