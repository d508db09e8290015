#pragma once

// ScopedXErrorGuard: keeps X errors of the plug-in's own windows from ending
// the host. Xlib has one error handler for the whole process, and its
// default one ends the process at the first error; a host that installed
// no handler of its own (a command-line renderer, a test runner) would end
// with the plug-in's first refused request. Such requests are common
// without a window manager: JUCE sets window-manager properties whose atoms
// only a window manager creates, and hands None for them (BadAtom).
//
// While at least one guard lives, the guard's handler is installed: an
// error of the plug-in's own display connection (JUCE's) is ignored and
// counted; an error of any other connection (the host's own windows) goes
// to the handler that was installed before, so the host keeps its own
// handling. When the last guard ends, it first waits for the server to
// answer what the plug-in asked (so the errors of requests made while it
// lived arrive while its handler is in place), then puts the previous
// handler back, unless someone replaced the guard's handler meanwhile
// (that handler is left as it is).
//
// The plug-in holds a guard around its own window work: the editor while it
// exists, and every dialog it shows itself (platform/dialogs/DialogSeam.h,
// ui/dialogs/MessageWindows.h). Without an X display (or on other systems)
// a guard does nothing: one made before JUCE opened the plug-in's display
// (at its first window) takes no part in the count, and so its end leaves
// the guards made after the display came in place.
//
// Threads: guards from any thread (the count and the handler swap are
// locked); the handler runs on whichever thread reads a connection.

#include <cstdint>

namespace vantor::platform
{

class ScopedXErrorGuard
{
public:
    ScopedXErrorGuard();
    ~ScopedXErrorGuard();

    ScopedXErrorGuard (const ScopedXErrorGuard&) = delete;
    ScopedXErrorGuard& operator= (const ScopedXErrorGuard&) = delete;

    // The errors of the plug-in's own connection ignored since the process
    // started (for tests and diagnostics).
    static std::uint64_t getNumIgnoredErrors() noexcept;

    // Whether a guard's handler is the installed one now.
    static bool isGuarding() noexcept;

private:
    // Whether this guard took part in the count (it found the plug-in's X
    // display when it was made): only such a guard gives its part back.
    [[maybe_unused]] bool counted = false;
};

} // namespace vantor::platform
