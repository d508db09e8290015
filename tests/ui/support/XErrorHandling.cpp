/*
 * Replaces Xlib's process-wide error handler with one that drops every error event.
 */
#include "tests/ui/support/XErrorHandling.h"

#include <X11/Xlib.h>

namespace vantor::test
{

namespace
{
    // Xlib ignores the returned value.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

void ignoreXErrorsOfMissingWindowManager()
{
    XSetErrorHandler (ignoreXError);
}

} // namespace vantor::test
