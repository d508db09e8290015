/*
 * Sends fake pointer input over one X connection, opened on first use and kept; without a usable
 * one, moves and presses do nothing.
 */
#include "tests/support/display/FakePointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vantor::test::fakePointer
{
namespace
{

// One connection for the process, closed at its end.
struct Connection
{
    Connection()
    {
        display = XOpenDisplay (nullptr);
        int events = 0, errors = 0, major = 0, minor = 0;

        // A server without XTest ends as a null display, just like no server, so callers need a
        // single check.
        if (display != nullptr && XTestQueryExtension (display, &events, &errors, &major, &minor) == 0)
        {
            XCloseDisplay (display);
            display = nullptr;
        }
    }

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
};

Display* display()
{
    // A failed opening is kept too: later calls get the same null without another try.
    static Connection connection;
    return connection.display;
}

} // namespace

bool isAvailable()
{
    return display() != nullptr;
}

void moveTo (juce::Point<int> screenPosition)
{
    if (auto* d = display())
    {
        XTestFakeMotionEvent (d, DefaultScreen (d), screenPosition.x, screenPosition.y, CurrentTime);
        // Waits until the server has processed the motion; XFlush would only send it.
        XSync (d, False);
    }
}

void setButton (int n, bool down)
{
    if (auto* d = display())
    {
        XTestFakeButtonEvent (d, (unsigned int) n, down ? True : False, CurrentTime);
        XSync (d, False);
    }
}

} // namespace vantor::test::fakePointer
