#pragma once

// MidiPlayerBaseType: what every view of a MIDI player shares (the script
// object "MidiPlayer" now, the player panels later): a weak reference to the
// player module and the registration as one of its sequence listeners, made
// at construction and undone by detachFromPlayer (which the destructor
// calls in any case). A derived class calls detachFromPlayer first in its
// own destructor: the player calls its sequence listeners under its
// listener lock, which the removal waits for, so no notification reaches a
// half-destroyed view.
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
    explicit MidiPlayerBaseType (MidiPlayer* p) : player (p)
    {
        if (p != nullptr)
            p->addSequenceListener (this);
    }

    ~MidiPlayerBaseType() override { detachFromPlayer(); }

    MidiPlayer* getPlayer() const noexcept { return player.get(); }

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
