#pragma once

// Windows on the test display: Xvfb runs without a window manager, so the
// window-manager atoms that JUCE sets on a new window (an alert window, a
// component on the desktop) do not exist and JUCE hands None to
// XChangeProperty. A JUCE application ignores every X error with a handler
// of its own; a test executable is no application, so Xlib's default handler
// would end the process. JUCE also asks about windows that are gone by the
// time the server reads the request (it walks the window tree, XQueryTree,
// while windows of this process or of other tests on the shared display are
// destroyed), which gives BadWindow. The test main installs this handler
// once: it ignores BadAtom and BadWindow errors and hands every other error
// to Xlib's handler, which reports it and ends the process.

namespace vantor::test
{

void ignoreXErrorsOfMissingWindowManager();

} // namespace vantor::test
