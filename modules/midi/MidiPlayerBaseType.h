#pragma once

// MidiPlayerBaseType: what every view of a MIDI player shares (the script
// object "MidiPlayer" now, the player panels later): a weak reference to the
// player module and the registration as one of its sequence listeners,
// made by attachToPlayer and undone by detachFromPlayer (which the
// destructor calls in any case). A derived class calls attachToPlayer last
// in its constructor and detachFromPlayer first in its destructor: the
// player calls its sequence listeners from the message thread under its
// listener lock, which the removal waits for, so no notification reaches a
// view that is not whole.
//
// Threads: construction and detachFromPlayer on any thread but the audio
// thread; getPlayer from any thread (the player may be deleted meanwhile on
// the message thread: the weak reference then reads null).

#include "modules/midi/MidiPlayer.h"

namespace vantor
{

class MidiPlayerBaseType : public MidiPlayer::SequenceListener
{
public:
    explicit MidiPlayerBaseType (MidiPlayer* p) : player (p) {}

    ~MidiPlayerBaseType() override { detachFromPlayer(); }

    MidiPlayer* getPlayer() const noexcept { return player.get(); }

    // Joins the player's sequence listeners (nothing without a player).
    void attachToPlayer()
    {
        if (auto* p = player.get(); p != nullptr && ! detached)
            p->addSequenceListener (this);
    }

    // Leaves the player's sequence listeners (once; nothing without a player).
    void detachFromPlayer()
    {
        if (detached)
            return;

        detached = true;

        if (auto* p = player.get())
            p->removeSequenceListener (this);
    }

private:
    juce::WeakReference<MidiPlayer> player;
    bool detached = false;

    JUCE_DECLARE_NON_COPYABLE (MidiPlayerBaseType)
};

} // namespace vantor
