#pragma once

// Mouse and key events sent to a window on the test display through its
// native peer, as the system would deliver them: the component under the
// point gets the press and release, the focused component the key.
// The component must be on the desktop (itself or a parent of it).

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::test
{

inline juce::ComponentPeer* peerOf (juce::Component& c)
{
    return c.getPeer();
}

// A left click at `local` (in c's coordinates).
inline bool clickWith (juce::Component& c, juce::Point<int> local, juce::ModifierKeys mods);

inline bool clickAt (juce::Component& c, juce::Point<int> local)
{
    return clickWith (c, local, juce::ModifierKeys::leftButtonModifier);
}

// A left-button drag from `local` by `delta` pixels, in ten steps.
inline bool dragBy (juce::Component& c, juce::Point<int> local, juce::Point<int> delta)
{
    auto* peer = peerOf (c);

    if (peer == nullptr)
        return false;

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto inPeer = peer->getComponent().getLocalPoint (&c, local).toFloat();
    auto now = juce::Time::getMillisecondCounter();
    const auto left = juce::ModifierKeys::leftButtonModifier;

    peer->handleMouseEvent (source.getType(), inPeer, {}, juce::MouseInputSource::defaultPressure, 0.0f, now);
    peer->handleMouseEvent (source.getType(), inPeer, left, juce::MouseInputSource::defaultPressure, 0.0f, now += 10);

    const auto d = delta.toFloat();

    for (int step = 1; step <= 10; ++step)
        peer->handleMouseEvent (source.getType(), inPeer + d * ((float) step / 10.0f), left,
                                juce::MouseInputSource::defaultPressure, 0.0f, now += 10);

    peer->handleMouseEvent (source.getType(), inPeer + d, {}, juce::MouseInputSource::defaultPressure, 0.0f, now += 10);
    return true;
}

// A left-button drag from `local` by dx pixels to the right, in steps.
inline bool dragBy (juce::Component& c, juce::Point<int> local, int dx)
{
    return dragBy (c, local, { dx, 0 });
}

// A press at `local` with the given buttons and keys, released with the
// keys alone. JUCE takes the keys of mouse events from the current modifier
// state, which is set for the click and put back afterwards.
inline bool clickWith (juce::Component& c, juce::Point<int> local, juce::ModifierKeys mods)
{
    auto* peer = peerOf (c);

    if (peer == nullptr)
        return false;

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto inPeer = peer->getComponent().getLocalPoint (&c, local).toFloat();
    const auto now = juce::Time::getMillisecondCounter();
    const auto keys = mods.withoutMouseButtons();
    const auto previous = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = keys;

    peer->handleMouseEvent (source.getType(), inPeer, keys, juce::MouseInputSource::defaultPressure, 0.0f, now);
    peer->handleMouseEvent (source.getType(), inPeer, mods, juce::MouseInputSource::defaultPressure, 0.0f, now + 10);
    peer->handleMouseEvent (source.getType(), inPeer, keys, juce::MouseInputSource::defaultPressure, 0.0f, now + 30);

    juce::ModifierKeys::currentModifiers = previous;
    return true;
}

inline bool clickCentre (juce::Component& c)
{
    return clickAt (c, c.getLocalBounds().getCentre());
}

// All tests share one display, so another test's window may take the input
// focus at any moment (the peer then drops its focused component), also
// between this window asking for the focus and the server answering whether
// it has it. The target asks again, running the message loop briefly between
// tries, until it holds the focus or the deadline passes; it can only when it
// is showing and wants the focus.
inline bool takeKeyboardFocus (juce::Component& target, int timeoutMs = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (! target.hasKeyboardFocus (false))
            target.grabKeyboardFocus();

        if (target.hasKeyboardFocus (false))
            return true;

        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

// Keys to `target` through its window's peer, as the system delivers them
// to the focused component: the target takes the focus first (see above),
// and the key follows with no message handled in between.
inline bool pressKey (juce::Component& target, const juce::KeyPress& key)
{
    auto* peer = peerOf (target);

    if (peer == nullptr)
        return false;

    return takeKeyboardFocus (target) && peer->handleKeyPress (key);
}

inline bool typeText (juce::Component& target, const juce::String& text)
{
    for (auto ch : text)
        if (! pressKey (target, juce::KeyPress (0, {}, ch)))
            return false;

    return true;
}

} // namespace vantor::test
