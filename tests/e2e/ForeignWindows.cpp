// Windows of other programs on the test display (ForeignWindows.h).

#include "tests/e2e/ForeignWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

namespace vantor::test
{

// Walks the root window's direct children and stops at the first viewable one that matches the
// bounds and carries another process's id. Without a display connection the answer is false.
bool foreignWindowShows (int x, int y, int width, int height)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // True means look up only: the result is None if no client has created the atom yet, so no
    // window can carry the property.
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool found = false;

    if (pidAtom != None && XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && ! found; ++i)
        {
            XWindowAttributes a;

            // Positions are relative to the parent, here the root, so they compare directly with
            // display coordinates.
            if (XGetWindowAttributes (display, children[i], &a) == 0 || a.map_state != IsViewable || a.x != x || a.y != y
                || a.width != width || a.height != height)
                continue;

            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;

            if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                    == Success
                && data != nullptr)
            {
                // Xlib hands back format 32 items as longs, 8 bytes each on 64-bit Linux, hence
                // the cast.
                found = items == 1 && format == 32 && (long) *reinterpret_cast<unsigned long*> (data) != (long) getpid();
                XFree (data);
            }
        }

        if (children != nullptr)
            XFree (children);
    }

    XCloseDisplay (display);
    return found;
}

} // namespace vantor::test
