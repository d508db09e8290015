/*
 * Installs a process-wide Xlib error handler that passes what it does not swallow to the one it
 * replaced.
 */
#include "tests/support/display/XErrorHandling.h"

#include <X11/Xlib.h>

namespace vantor::test
{

namespace
{
    XErrorHandler xlibHandler = nullptr;

    int ignoreMissingAtoms (Display* display, XErrorEvent* error)
    {
        if (error->error_code == BadAtom || error->error_code == BadWindow)
            return 0;

        return xlibHandler != nullptr ? xlibHandler (display, error) : 0;
    }
}

void ignoreXErrorsOfMissingWindowManager()
{
    // On a repeated call the previous handler is this one; storing it would make it call itself
    // endlessly.
    if (auto previous = XSetErrorHandler (ignoreMissingAtoms); previous != ignoreMissingAtoms)
        xlibHandler = previous;
}

} // namespace vantor::test
