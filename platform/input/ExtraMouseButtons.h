#pragma once

// The mouse's back and forward buttons (the first and second extra
// buttons), which JUCE does not report here: its mouse events and modifier
// keys know the left, middle and right buttons and the wheel only, and its
// X11 peer drops the presses of buttons 8 and 9.
//
// - isDown: whether a button is held now, as the window system knows the
//   pointer's state (X11: the XInput2 state of the client's pointer, whose
//   button mask holds buttons 8 and 9; Windows: the key state of
//   VK_XBUTTON1 and VK_XBUTTON2). False where the system cannot tell (no
//   display, no XInput2).
// - Presses: while a Listening object lives, a press of either button over
//   one of this process's windows goes to the Receiver that is the
//   component under the pointer or the nearest of its parents (X11: raw
//   button presses read through XInput2 on a display connection of our own,
//   served by the message loop, since only one client may take a window's
//   core button presses and JUCE's peer holds them; Windows: WM_XBUTTONDOWN
//   with XBUTTON1 or XBUTTON2 seen by a mouse hook of the message thread).
//   A press over another program's window reaches nothing.
//
// Threads: the message thread (isDown, Listening, deliverPress and the
// receivers' calls).

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::platform
{

class ExtraMouseButtons
{
public:
    enum class Button
    {
        back,
        forward
    };

    // A component (or what a component derives from) that takes the presses
    // over it and over its children that take none themselves. Returns
    // whether it used the press (an unused one goes on to the next receiver
    // among the parents).
    struct Receiver
    {
        virtual ~Receiver() = default;
        virtual bool extraMouseButtonPressed (Button button, juce::Point<int> screenPosition) = 0;
    };

    // The presses are read while at least one of these lives.
    class Listening
    {
    public:
        Listening();
        ~Listening();

        // Whether this system delivers the presses now (a display with
        // XInput2 here).
        static bool isActive();

        JUCE_DECLARE_NON_COPYABLE (Listening)
    };

    static bool isDown (Button button);
    static bool isBackOrForwardDown() { return isDown (Button::back) || isDown (Button::forward); }

    // A press at the screen position (logical pixels) handed to the
    // receivers as the system's presses are: the component of this process
    // at that position, then its parents, until one uses it. Whether one
    // did.
    static bool deliverPress (Button button, juce::Point<int> screenPosition);

    // The press handed to `target` and its parents.
    static bool deliverPressTo (juce::Component* target, Button button, juce::Point<int> screenPosition);
};

} // namespace vantor::platform
