/*
 * Delivers presses of the two extra mouse buttons to components and tells whether such a button is
 * held. On Linux and BSD a separate X connection selects raw presses, and the message loop calls
 * readEvents when its socket has data; each back or forward press is then traced from the window
 * under the pointer to a peer, a component and its receivers. On Windows a mouse hook leads to the
 * same delivery. Listening objects are counted: the first sets the source up and the last takes it
 * down. The count and the connection or hook are plain globals without a lock, so everything stays
 * on one thread.
 */
#include "platform/input/ExtraMouseButtons.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
 // Makes JUCE's header bring in the X11 headers as well, so it has to be defined before that
 // header is included.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/extensions/XInput2.h>
 #include <dlfcn.h>
#elif JUCE_WINDOWS
 #include <windows.h>
#endif

namespace vantor::platform
{

bool ExtraMouseButtons::deliverPressTo (juce::Component* target, Button button, juce::Point<int> screenPosition)
{
    // A receiver may delete itself or its parents as it handles the press.
    for (juce::Component::SafePointer<juce::Component> c (target); c != nullptr;)
    {
        // The parent is noted before the call because c may be deleted during it. If the parent
        // goes too, next turns null and the walk ends with false.
        auto* parent = c->getParentComponent();
        juce::Component::SafePointer<juce::Component> next (parent);

        // Receiver is not itself a component, so this casts across to another base of the same
        // object; components that are no receivers are passed over.
        if (auto* receiver = dynamic_cast<Receiver*> (c.getComponent()))
            if (receiver->extraMouseButtonPressed (button, screenPosition))
                return true;

        c = next;
    }

    return false;
}

#if JUCE_LINUX || JUCE_BSD

namespace
{

// Xlib and the XInput2 library, loaded as JUCE loads Xlib (a system without
// them keeps working, with nothing reported), once for the process.
struct XApi
{
    XApi()
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        xi = dlopen ("libXi.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr || xi == nullptr)
            return;

        // The chain stops at the first missing symbol, so ok means that every function pointer
        // below is set. Connection tests it before it opens a display, and code that holds an open
        // display relies on that.
        ok = load (x11, "XOpenDisplay", openDisplay) && load (x11, "XCloseDisplay", closeDisplay)
             && load (x11, "XConnectionNumber", connectionNumber) && load (x11, "XPending", pending)
             && load (x11, "XNextEvent", nextEvent) && load (x11, "XGetEventData", getEventData)
             && load (x11, "XFreeEventData", freeEventData) && load (x11, "XQueryExtension", queryExtension)
             && load (x11, "XDefaultRootWindow", defaultRootWindow) && load (x11, "XQueryPointer", queryPointer)
             && load (x11, "XFree", free) && load (x11, "XFlush", flush)
             && load (xi, "XIQueryVersion", xiQueryVersion) && load (xi, "XISelectEvents", xiSelectEvents)
             && load (xi, "XIQueryPointer", xiQueryPointer) && load (xi, "XIGetClientPointer", xiGetClientPointer);
    }

    template <typename F>
    static bool load (void* library, const char* name, F& f)
    {
        // F is deduced from the member passed in, so the symbol takes the signature declared for
        // that member.
        f = reinterpret_cast<F> (dlsym (library, name));
        return f != nullptr;
    }

    static XApi& get()
    {
        static XApi api;
        return api;
    }

    void* x11 = nullptr;
    void* xi = nullptr;
    bool ok = false;

    ::Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (::Display*) = nullptr;
    int (*connectionNumber) (::Display*) = nullptr;
    int (*pending) (::Display*) = nullptr;
    int (*nextEvent) (::Display*, XEvent*) = nullptr;
    Bool (*getEventData) (::Display*, XGenericEventCookie*) = nullptr;
    void (*freeEventData) (::Display*, XGenericEventCookie*) = nullptr;
    Bool (*queryExtension) (::Display*, const char*, int*, int*, int*) = nullptr;
    ::Window (*defaultRootWindow) (::Display*) = nullptr;
    Bool (*queryPointer) (::Display*, ::Window, ::Window*, ::Window*, int*, int*, int*, int*, unsigned int*) = nullptr;
    int (*free) (void*) = nullptr;
    int (*flush) (::Display*) = nullptr;
    Status (*xiQueryVersion) (::Display*, int*, int*) = nullptr;
    int (*xiSelectEvents) (::Display*, ::Window, XIEventMask*, int) = nullptr;
    Bool (*xiQueryPointer) (::Display*, int, ::Window, ::Window*, ::Window*, double*, double*, double*, double*, XIButtonState*,
                            XIModifierState*, XIGroupState*) = nullptr;
    Bool (*xiGetClientPointer) (::Display*, ::Window, int*) = nullptr;
};

// X uses buttons 4 to 7 for the wheel directions, so the extra buttons start at 8.
constexpr int backButton = 8, forwardButton = 9;

void readEvents();

// A display connection of our own with XInput2 2.1 or later (raw events
// reach the root window's client then whatever grabs are active).
struct Connection
{
    ::Display* display = nullptr;
    // The number the server gave the extension; readEvents compares it with each event to leave
    // out those of other extensions.
    int opcode = 0;

    // Reads the events that a round trip (a question about the pointer)
    // took into Xlib's queue: the socket has nothing left for the message
    // loop to wake on. Cancelled with the connection.
    struct QueuedEvents : public juce::AsyncUpdater
    {
        void handleAsyncUpdate() override { readEvents(); }
    } queued;

    // Each failure leaves display null, and that is the one thing users of a Connection have to
    // test.
    Connection()
    {
        auto& x = XApi::get();

        if (! x.ok || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return;

        display = x.openDisplay (nullptr);

        if (display == nullptr)
            return;

        // 2.2 is the version asked for, and the server writes the one it supports into the same
        // variables. An answer of 2.0 is refused, while 2.1 and 2.2 pass.
        int event = 0, error = 0, major = 2, minor = 2;

        if (! x.queryExtension (display, "XInputExtension", &opcode, &event, &error) || x.xiQueryVersion (display, &major, &minor) != Success
            || major < 2 || (major == 2 && minor < 1))
        {
            // Clearing the pointer after closing also keeps the destructor from closing the
            // display a second time.
            x.closeDisplay (display);
            display = nullptr;
        }
    }

    ~Connection()
    {
        if (display != nullptr)
            XApi::get().closeDisplay (display);
    }

    // Each object owns its display, and a copy would close it twice.
    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;
};

// The connection that reads the presses while Listening objects live.
std::unique_ptr<Connection> listening;
// Counts the living Listening objects, including those made when no connection could be opened.
int numListening = 0;

// Asks the server for the state at this moment. The wait for the reply can move events from the
// socket into Xlib's queue, so on the listening connection the caller has to look for pending
// events afterwards.
bool isDownOn (::Display* display, int button)
{
    auto& x = XApi::get();
    int device = 0;

    // A server can have several master pointers, and the state query needs the id of the one that
    // belongs to this client.
    if (! x.xiGetClientPointer (display, None, &device))
        return false;

    ::Window root = 0, child = 0;
    double rootX = 0, rootY = 0, winX = 0, winY = 0;
    XIButtonState buttons {};
    XIModifierState modifiers {};
    XIGroupState group {};

    if (! x.xiQueryPointer (display, device, x.defaultRootWindow (display), &root, &child, &rootX, &rootY, &winX, &winY, &buttons,
                            &modifiers, &group))
        return false;

    // mask_len counts bytes. Button 8 is the lowest bit of the second byte, so a mask of one byte,
    // with bits 0 to 7, cannot hold it: 8 < 8 fails and the button reads as up.
    const auto down = buttons.mask != nullptr && button < buttons.mask_len * 8 && XIMaskIsSet (buttons.mask, button);

    // Xlib allocates the mask for the caller, who has to free it after the bit has been read.
    if (buttons.mask != nullptr)
        x.free (buttons.mask);

    return down;
}

// The peer of this process whose window holds the pointer (the deepest
// window under it, or one of that window's parents), with the pointer's
// position on the screen in physical pixels.
juce::ComponentPeer* peerUnderPointer (::Display* display, juce::Point<int>& screenPosition)
{
    auto& x = XApi::get();
    juce::Array<::Window> chain;
    auto window = x.defaultRootWindow (display);

    // Each query names the child of window that holds the pointer, so the walk goes from the root
    // downwards. The limit of 32 bounds the number of round trips to the server.
    for (int depth = 0; depth < 32 && window != 0; ++depth)
    {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;

        if (! x.queryPointer (display, window, &root, &child, &rootX, &rootY, &winX, &winY, &mask))
            break;

        if (depth == 0)
            screenPosition = { rootX, rootY };

        if (child == 0)
            break;

        chain.add (child);
        window = child;
    }

    // Searched from the deepest window upwards, so a peer nested in another window wins over what
    // surrounds it. Windows of other programs, such as a window manager's frame, match no peer.
    for (int i = chain.size(); --i >= 0;)
        for (int p = 0; p < juce::ComponentPeer::getNumPeers(); ++p)
            if (auto* peer = juce::ComponentPeer::getPeer (p); peer != nullptr && (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == chain[i])
                return peer;

    return nullptr;
}

void handlePress (::Display* display, int detail)
{
    // readEvents passes 0 for events that are not presses, and they end here along with the
    // ordinary buttons.
    if (detail != backButton && detail != forwardButton)
        return;

    juce::Point<int> physical;
    auto* peer = peerUnderPointer (display, physical);

    if (peer == nullptr)
        return;

    const auto screen = juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
    auto& top = peer->getComponent();
    // A null source means that the point is in screen coordinates. When no component is hit at
    // that point, the top component takes the press.
    auto* target = top.getComponentAt (top.getLocalPoint (nullptr, screen));

    ExtraMouseButtons::deliverPressTo (target != nullptr ? target : &top,
                                       detail == backButton ? ExtraMouseButtons::Button::back : ExtraMouseButtons::Button::forward, screen);
}

void readEvents()
{
    // A receiver may end the last Listening object while it handles a press.
    auto& x = XApi::get();

    // Pending also reads what has arrived on the socket, and a count above zero means that
    // nextEvent returns without blocking. The connection is tested again on every round.
    while (listening != nullptr && listening->display != nullptr && x.pending (listening->display) > 0)
    {
        auto* display = listening->display;
        XEvent event {};
        x.nextEvent (display, &event);
        auto& cookie = event.xcookie;

        // The payload is fetched last, for XInput2 events alone; once getEventData has succeeded,
        // freeEventData must follow.
        if (cookie.type != GenericEvent || cookie.extension != listening->opcode || ! x.getEventData (display, &cookie))
            continue;

        // The button number is copied and the payload freed before delivery, because a receiver
        // can end the last Listening object and so close the display the payload belongs to.
        const auto detail = cookie.evtype == XI_RawButtonPress ? static_cast<XIRawEvent*> (cookie.data)->detail : 0;
        x.freeEventData (display, &cookie);
        handlePress (display, detail);
    }
}

} // namespace

ExtraMouseButtons::Listening::Listening()
{
    // The count goes up even if the steps below fail, so the connection is not tried again until
    // the count has been back at zero.
    if (numListening++ > 0)
        return;

    auto connection = std::make_unique<Connection>();

    if (connection->display == nullptr)
        return;

    auto& x = XApi::get();
    // The mask has one bit for each event type and is sized for the highest one; just the raw
    // press bit is set.
    unsigned char bits[XIMaskLen (XI_LASTEVENT)] = {};
    XISetMask (bits, XI_RawButtonPress);
    // Selecting the master devices reports a press once, not a second time for the physical device
    // behind the pointer.
    XIEventMask mask { XIAllMasterDevices, (int) sizeof (bits), bits };
    x.xiSelectEvents (connection->display, x.defaultRootWindow (connection->display), &mask, 1);
    // The selection waits in Xlib's output buffer, and without the flush the server might not
    // learn of it before the loop starts to wait on the socket.
    x.flush (connection->display);

    // The global is set before the callback is registered, since readEvents finds the display
    // through it.
    listening = std::move (connection);
    juce::LinuxEventLoop::registerFdCallback (x.connectionNumber (listening->display), [] (int) { readEvents(); });
}

ExtraMouseButtons::Listening::~Listening()
{
    if (--numListening > 0 || listening == nullptr)
        return;

    // Must come before the reset: the descriptor is read from the open display, and the loop must
    // not go on watching a closed one.
    juce::LinuxEventLoop::unregisterFdCallback (XApi::get().connectionNumber (listening->display));
    listening.reset();
}

bool ExtraMouseButtons::Listening::isActive()
{
    return listening != nullptr && listening->display != nullptr;
}

bool ExtraMouseButtons::isDown (Button button)
{
    const auto number = button == Button::back ? backButton : forwardButton;

    if (listening != nullptr && listening->display != nullptr)
    {
        const auto down = isDownOn (listening->display, number);

        // The events are read later from the message loop, so a receiver is not called from within
        // isDown.
        if (XApi::get().pending (listening->display) > 0)
            listening->queued.triggerAsyncUpdate();

        return down;
    }

    // With nothing listening, a connection is opened for this one question and closed on return.
    // isBackOrForwardDown may thus open two, one for each button.
    const Connection once;
    return once.display != nullptr && isDownOn (once.display, number);
}

bool ExtraMouseButtons::deliverPress (Button button, juce::Point<int> screenPosition)
{
    auto* target = juce::Desktop::getInstance().findComponentAt (screenPosition);
    return target != nullptr && deliverPressTo (target, button, screenPosition);
}

#elif JUCE_WINDOWS

namespace
{

HHOOK hook = nullptr;
int numListening = 0;

LRESULT CALLBACK mouseHook (int code, WPARAM message, LPARAM data)
{
    // HC_ACTION leaves out messages that were merely peeked at and stay in the queue, which would
    // otherwise be delivered again when removed. The NC message covers presses on title bars and
    // borders.
    if (code == HC_ACTION && (message == WM_XBUTTONDOWN || message == WM_NCXBUTTONDOWN))
    {
        const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCTEX*> (data);
        const auto which = HIWORD (info->mouseData);

        if (which == XBUTTON1 || which == XBUTTON2)
        {
            const auto screen = juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> ((int) info->pt.x,
                                                                                                                 (int) info->pt.y));
            ExtraMouseButtons::deliverPress (which == XBUTTON1 ? ExtraMouseButtons::Button::back : ExtraMouseButtons::Button::forward,
                                             screen);
        }
    }

    // The message is passed on whether or not a receiver used the press.
    return CallNextHookEx (hook, code, message, data);
}

} // namespace

ExtraMouseButtons::Listening::Listening()
{
    // The hook covers the calling thread alone, so the first Listening object has to be made on
    // the thread that runs the windows.
    if (numListening++ == 0)
        hook = SetWindowsHookExW (WH_MOUSE, mouseHook, nullptr, GetCurrentThreadId());
}

ExtraMouseButtons::Listening::~Listening()
{
    // The hook is null when installing it failed, and then there is nothing to remove.
    if (--numListening == 0 && hook != nullptr)
    {
        UnhookWindowsHookEx (hook);
        hook = nullptr;
    }
}

bool ExtraMouseButtons::Listening::isActive()
{
    return hook != nullptr;
}

bool ExtraMouseButtons::isDown (Button button)
{
    // The high bit says that the button is down; the low bit is a toggle state and is masked out.
    return (GetKeyState (button == Button::back ? VK_XBUTTON1 : VK_XBUTTON2) & 0x8000) != 0;
}

bool ExtraMouseButtons::deliverPress (Button button, juce::Point<int> screenPosition)
{
    auto* target = juce::Desktop::getInstance().findComponentAt (screenPosition);
    return target != nullptr && deliverPressTo (target, button, screenPosition);
}

#else

// Nothing is read from the system here, so receivers get just the presses that code hands to
// deliverPress or deliverPressTo.
ExtraMouseButtons::Listening::Listening() = default;
ExtraMouseButtons::Listening::~Listening() = default;
bool ExtraMouseButtons::Listening::isActive() { return false; }
bool ExtraMouseButtons::isDown (Button) { return false; }

bool ExtraMouseButtons::deliverPress (Button button, juce::Point<int> screenPosition)
{
    auto* target = juce::Desktop::getInstance().findComponentAt (screenPosition);
    return target != nullptr && deliverPressTo (target, button, screenPosition);
}

#endif

} // namespace vantor::platform
