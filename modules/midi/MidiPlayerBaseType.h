#pragma once

// MidiPlayerBaseType: what every view of a MIDI player shares (the script
// object "MidiPlayer" and the player views of ui/views/midi): a weak
// reference to the player module and the registration as one of its
// sequence listeners, made by attachToPlayer and undone by detachFromPlayer
// (which the destructor calls in any case), the view's font (the default
// typeface at height 14, which the overlay panel replaces with its own) and
// the height a view asks its tile for (0 here; each view gives its own).
// A derived class calls attachToPlayer last in its constructor and
// detachFromPlayer first in its destructor: the player calls its sequence
// listeners from the message thread under its listener lock, which the
// removal waits for, so no notification reaches a view that is not whole.
// A view made for a player that is already gone registers nowhere.
//
// - MidiPlayerBaseType::TransportPaths ("MIDI Transport"): the transport
//   icons "start" (a triangle pointing right), "stop" (the unit square) and
//   "record" (the unit circle), all in the unit square.
//
// Threads: construction and detachFromPlayer on any thread but the audio
// thread; getPlayer from any thread (the player may be deleted meanwhile on
// the message thread: the weak reference then reads null). The font and
// the preferred height belong to the thread that owns the view (the
// message thread for the views).

#include "modules/midi/MidiPlayer.h"
#include "ui/lookandfeel/PathFactory.h"

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

class MidiPlayerBaseType : public MidiPlayer::SequenceListener
{
public:
    class TransportPaths : public PathFactory
    {
    public:
        juce::String getId() const override { return "MIDI Transport"; }

        // "start", "stop", "record" (names normalised as the other icon sets
        // do; one starting with "http" is taken as it is); an empty path for
        // any other name.
        juce::Path createPath (const juce::String& name) const override;
    };

    explicit MidiPlayerBaseType (MidiPlayer* p) : player (p) {}

    ~MidiPlayerBaseType() override { detachFromPlayer(); }

    MidiPlayer* getPlayer() const noexcept { return player.get(); }

    // The height the view asks for in a stacking layout; 0: no fixed height.
    virtual int getPreferredHeight() const { return 0; }

    void setFont (const juce::Font& newFont) { font = newFont; }
    const juce::Font& getFont() const noexcept { return font; }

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

protected:
    // Two numbers a derived view may keep state in (0 and -1 at the start).
    int viewState = 0;
    int viewIndex = -1;

private:
    juce::Font font { 14.0f };
    juce::WeakReference<MidiPlayer> player;
    bool detached = false;

    JUCE_DECLARE_NON_COPYABLE (MidiPlayerBaseType)
};

} // namespace vantor
