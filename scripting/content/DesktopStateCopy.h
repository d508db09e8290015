#pragma once

// DesktopStateCopy: what the script content's desktop queries read (the main
// display's total and user areas, the modifier keys, the main mouse
// source's buttons, the component under it and that component's tooltip),
// kept by the message thread for the threads that run scripts.
//
// The desktop belongs to the message thread. Script code runs on other
// threads holding the script lock, and a script thread that waited there for
// the message thread (JUCE's message-manager lock) would deadlock with a
// message thread that waits for the script lock (a mouse callback of the
// interface does). So the message thread keeps one process-wide copy: it
// reads the desktop whenever it asks itself, and a Refresher (a pooled
// timer of a controller's interface updater, owned by every content)
// renews the copy at its ticks while the interface timers run (at most once
// per 20 ms for all of them). The displays change rarely and JUCE follows
// the changes itself; the copy follows JUCE within a tick. Other threads
// read the copy and never wait for the message thread.
//
// Threads: get from any thread but the audio thread (a short spin lock
// guards the copy; its texts are copied out); refresh and the Refresher's
// tick on the message thread; a Refresher is made and destroyed on any
// thread (PooledUIUpdater::SimpleTimer).

#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class DesktopStateCopy
{
public:
    struct State
    {
        // The main display's areas (empty without a display); the user
        // area's height is the usable height of the display seam
        // (platform/display/DisplaySeam.h), so a test's ScopedMainDisplay
        // reaches the scripts' screen bounds once the copy is renewed.
        juce::Rectangle<int> totalArea, userArea;

        // juce::ModifierKeys flags: the current keys, and the main mouse
        // source's (buttons included).
        int keyModifiers = 0;
        int mouseModifiers = 0;

        // The component ID of the component under the main mouse source (""
        // when none) and its tooltip ("" for a touch source or a component
        // without tooltips).
        juce::String componentUnderMouse;
        juce::String tooltip;
    };

    // On the message thread the desktop as it is now (stored as the copy);
    // elsewhere the copy.
    static State get();

    // Message thread: reads the desktop into the copy.
    static void refresh();

    // Renews the copy at the updater's ticks; started at construction.
    class Refresher : public PooledUIUpdater::SimpleTimer
    {
    public:
        explicit Refresher (PooledUIUpdater* updater);
        ~Refresher() override;
        void timerCallback() override;
    };
};

} // namespace vantor
