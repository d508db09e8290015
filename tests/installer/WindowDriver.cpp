/*
 * Finds, moves, clicks and photographs another process's X11 window over a private display
 * connection. The constructor opens the connection and checks the extensions. If a check fails,
 * the window calls return empty results or do nothing. A caller finds a window first, since the
 * returned id is the handle for all the rest, and redirects it before capturing. Requests that can
 * fail because the window went run under a scoped trap that turns X errors into a count, which
 * most methods read before they trust their result.
 */
#include "tests/installer/WindowDriver.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// After everything else: Xlib's macros (None, Bool, Status) clash with names
// in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>

namespace vantor::test
{

namespace
{

// Errors of this connection's requests (a window that went meanwhile) are
// read as failures of the request, never as the end of the process.
int errorsSeen = 0;
int countError (Display*, XErrorEvent*)
{
    ++errorsSeen;
    return 0;
}

// The handler and its counter are shared by the whole process, so traps must follow one another
// and not nest: an inner one would set the outer one's count back to zero.
struct ErrorTrap
{
    explicit ErrorTrap (Display* d) : display (d)
    {
        // Xlib reports errors late. The round trip delivers those of earlier requests to the old
        // handler, before the count starts at zero.
        XSync (display, False);
        errorsSeen = 0;
        previous = XSetErrorHandler (countError);
    }

    ~ErrorTrap()
    {
        // Errors still on their way must arrive while the counting handler is installed. Xlib's
        // default handler would end the process.
        XSync (display, False);
        XSetErrorHandler (previous);
    }

    bool failed()
    {
        XSync (display, False);
        return errorsSeen > 0;
    }

    Display* display;
    int (*previous) (Display*, XErrorEvent*) = nullptr;
};

// Scales one colour channel of a pixel to 0..255. With mask 0xF800 and pixel 0x8000, both shift
// down by 11, leaving 16 of at most 31, and 16 * 255 / 31 gives 131. A 10 bit channel drops its
// two lowest bits instead.
juce::uint8 channelOf (unsigned long pixel, unsigned long mask)
{
    // Without this return, an empty mask would keep the loop below running for ever.
    if (mask == 0)
        return 0;

    while ((mask & 1) == 0)
    {
        mask >>= 1;
        pixel >>= 1;
    }

    const auto bits = [] (unsigned long m) { int n = 0; for (; m != 0; m >>= 1) n += (int) (m & 1); return n; } (mask);
    const auto value = pixel & mask;
    return (juce::uint8) (bits >= 8 ? value >> (bits - 8) : (value * 255) / mask);
}

} // namespace

struct WindowDriver::Connection
{
    Display* display = nullptr;
    // Holds only windows whose redirection succeeded, each once, for the destructor to undo.
    std::vector<Window> redirected;
};

WindowDriver::WindowDriver() : x (std::make_unique<Connection>())
{
    x->display = XOpenDisplay (nullptr);

    if (x->display == nullptr)
    {
        problem = "no display: run it under xvfb-run";
        return;
    }

    int event = 0, error = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (x->display, &event, &error, &major, &minor))
    {
        problem = "the display has no XTest extension";
        return;
    }

    major = 0, minor = 2;

    // Version 0.2 is the first with XCompositeNameWindowPixmap, which capture depends on.
    if (! XCompositeQueryExtension (x->display, &event, &error) || ! XCompositeQueryVersion (x->display, &major, &minor)
        || (major == 0 && minor < 2))
    {
        problem = "the display has no Composite extension (0.2 or later)";
        return;
    }

    usable = true;
}

WindowDriver::~WindowDriver()
{
    // Tests the display and not the usable flag, because a connection that lacks an extension is
    // open all the same and has to be closed.
    if (x->display == nullptr)
        return;

    {
        // The inner scope ends the trap before XCloseDisplay, as its destructor still talks to the
        // display.
        ErrorTrap trap (x->display);

        for (auto w : x->redirected)
            XCompositeUnredirectWindow (x->display, w, CompositeRedirectAutomatic);
    }

    XCloseDisplay (x->display);
}

unsigned long WindowDriver::findWindow (int processId, const juce::String& title) const
{
    if (! usable)
        return 0;

    auto* d = x->display;
    ErrorTrap trap (d);
    // True asks for existing atoms only. None means that no client has ever used the name, so no
    // window can carry the property.
    const auto pidAtom = XInternAtom (d, "_NET_WM_PID", True);
    const auto nameAtom = XInternAtom (d, "_NET_WM_NAME", True);
    const auto utf8 = XInternAtom (d, "UTF8_STRING", True);

    if (pidAtom == None)
        return 0;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    // The children come in stacking order from the bottom up, so of several matches the lowest
    // window wins.
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return 0;

    unsigned long found = 0;

    const auto cardinal = [d] (Window w, Atom property) -> long
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long value = -1;

        // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast.
        // A missing or odd property leaves -1, which matches no real process id.
        if (XGetWindowProperty (d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
            && data != nullptr && format == 32 && items == 1)
            value = *reinterpret_cast<long*> (data);

        if (data != nullptr)
            XFree (data);

        return value;
    };

    const auto text = [d] (Window w, Atom property, Atom kind) -> juce::String
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        juce::String value;

        // The length counts 32 bit units, so at most 1024 bytes of a title are read and a longer
        // one cannot match.
        if (property != None
            && XGetWindowProperty (d, w, property, 0, 256, False, kind, &type, &format, &items, &after, &data) == Success
            && data != nullptr && format == 8)
            value = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items);

        if (data != nullptr)
            XFree (data);

        return value;
    };

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (d, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        if (cardinal (children[i], pidAtom) != processId)
            continue;

        auto name = text (children[i], nameAtom, utf8);

        // JUCE sets WM_NAME only, as UTF-8 text.
        if (name.isEmpty())
            name = text (children[i], XA_WM_NAME, AnyPropertyType);

        if (name == title)
            found = children[i];
    }

    if (children != nullptr)
        XFree (children);

    // An error anywhere in the walk gives 0, even one from an unrelated window that closed
    // meanwhile, so a caller may have to ask again.
    return trap.failed() ? 0 : found;
}

void WindowDriver::redirect (unsigned long window)
{
    if (! usable || std::find (x->redirected.begin(), x->redirected.end(), (Window) window) != x->redirected.end())
        return;

    ErrorTrap trap (x->display);
    // In automatic mode the server goes on painting the window to the screen, so it stays visible
    // and clickable.
    XCompositeRedirectWindow (x->display, (Window) window, CompositeRedirectAutomatic);

    if (! trap.failed())
        x->redirected.push_back ((Window) window);
}

juce::Rectangle<int> WindowDriver::getScreenBounds (unsigned long window) const
{
    if (! usable)
        return {};

    auto* d = x->display;
    ErrorTrap trap (d);
    XWindowAttributes attributes {};
    Window child = 0;
    int left = 0, top = 0;

    // The attributes give a position relative to the parent, so the window's origin is translated
    // to root coordinates instead.
    if (XGetWindowAttributes (d, (Window) window, &attributes) == 0
        || ! XTranslateCoordinates (d, (Window) window, DefaultRootWindow (d), 0, 0, &left, &top, &child) || trap.failed())
        return {};

    return { left, top, attributes.width, attributes.height };
}

void WindowDriver::raiseAndMove (unsigned long window, juce::Point<int> topLeft)
{
    if (! usable)
        return;

    ErrorTrap trap (x->display);
    XMoveWindow (x->display, (Window) window, topLeft.x, topLeft.y);
    XRaiseWindow (x->display, (Window) window);
}

void WindowDriver::click (unsigned long window, juce::Point<int> point)
{
    // Empty bounds cover both an unusable driver and a window that went.
    const auto bounds = getScreenBounds (window);

    if (bounds.isEmpty())
        return;

    auto* d = x->display;

    {
        // The trap's closing round trip makes the server handle the raise before the pointer
        // moves. Otherwise a covering window could get the click.
        ErrorTrap trap (d);
        XRaiseWindow (d, (Window) window);
    }

    const auto at = bounds.getPosition() + point;
    // For a window at (100, 50) and the point (20, 10), the pointer goes to (117, 57) and then
    // (120, 60), so the last step is a real movement even if it already rested on the target.
    XTestFakeMotionEvent (d, -1, at.x - 3, at.y - 3, CurrentTime);
    XFlush (d);
    pumpFor (30);
    XTestFakeMotionEvent (d, -1, at.x, at.y, CurrentTime);
    XFlush (d);
    pumpFor (60);
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XFlush (d);
    pumpFor (60);
    XTestFakeButtonEvent (d, 1, False, CurrentTime);
    XFlush (d);
    pumpFor (30);
}

juce::Image WindowDriver::capture (unsigned long window) const
{
    if (! usable)
        return {};

    auto* d = x->display;
    ErrorTrap trap (d);
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (d, (Window) window, &attributes) == 0 || attributes.visual == nullptr || trap.failed())
        return {};

    // Naming the pixmap fails for a window that is not redirected. The trap catches that, and the
    // caller gets an invalid image.
    const auto pixmap = XCompositeNameWindowPixmap (d, (Window) window);
    auto* image = XGetImage (d, pixmap, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    XFreePixmap (d, pixmap);

    if (trap.failed() || image == nullptr)
    {
        if (image != nullptr)
            XDestroyImage (image);

        return {};
    }

    // An image of a pixmap carries no colour masks: they are the window's
    // visual's.
    const auto* visual = attributes.visual;
    // The image starts uncleared, since the loop writes every pixel.
    juce::Image result (juce::Image::RGB, attributes.width, attributes.height, false);

    {
        juce::Image::BitmapData bits (result, juce::Image::BitmapData::writeOnly);

        for (int py = 0; py < attributes.height; ++py)
            for (int px = 0; px < attributes.width; ++px)
            {
                const auto p = XGetPixel (image, px, py);
                bits.setPixelColour (px, py, juce::Colour (channelOf (p, visual->red_mask), channelOf (p, visual->green_mask),
                                                           channelOf (p, visual->blue_mask)));
            }
    }

    XDestroyImage (image);
    return result;
}

// The deadline is checked only after a comparison, so at least one takes place. With a timeout of
// 400 ms, the rounds end at roughly 150, 300 and 450 ms, and the third is the last. An image
// returned on timeout may be invalid, unsettled or refused by the check, so the caller must test
// it again.
juce::Image WindowDriver::captureSettled (unsigned long window, std::function<bool (const juce::Image&)> check, int timeoutMs)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto last = capture (window);

    for (;;)
    {
        pumpFor (150);
        auto next = capture (window);

        if (next.isValid() && areAlike (next, last) && (check == nullptr || check (next)))
            return next;

        last = next;

        if (juce::Time::getMillisecondCounter() >= until)
            return last;
    }
}

//==============================================================================
bool areAlike (const juce::Image& a, const juce::Image& b, int channel, double fraction)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    // Rounds down: a fraction of 0.015 on 10 x 10 pixels allows one differing pixel, and the
    // second ends the comparison.
    const auto allowed = (int) (fraction * a.getWidth() * a.getHeight());
    int outside = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int xx = 0; xx < a.getWidth(); ++xx)
        {
            const auto ca = da.getPixelColour (xx, y), cb = db.getPixelColour (xx, y);

            // A difference equal to the limit still passes: with 2, 100 against 102 is alike and
            // 100 against 103 is not. A pixel counts once however many channels differ, and alpha
            // is ignored.
            if (std::abs ((int) ca.getRed() - (int) cb.getRed()) > channel || std::abs ((int) ca.getGreen() - (int) cb.getGreen()) > channel
                || std::abs ((int) ca.getBlue() - (int) cb.getBlue()) > channel)
                if (++outside > allowed)
                    return false;
        }

    return true;
}

} // namespace vantor::test
