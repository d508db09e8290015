#pragma once

// ActiveVoiceList: the voices a polyphonic module runs in its polyphonic
// node network, each with the event that started it. A voice start lists
// the voice, resets the network's state of that voice (the network's voice
// handler set to the voice, the resetter's starting voice marked) and hands
// it the start event; later events reach the voices they concern
// (sendEvent); a voice that ends leaves the list (removeVoice). The network
// is either an interpreted one (nodalis::DspNetwork, reset and events with
// the read side of its lock held) or a compiled one behind an opaque node
// (its reset and event callbacks); the routing is the same for both.
//
// The list holds 255 voices: slot 255 is a scratch slot that a 256th
// concurrent start overwrites without counting it (events do not reach that
// voice and removing it finds nothing). Used slots are 0 ... count - 1 in no
// particular order.
//
// Threads: the owner's audio thread (voice start, rendering, events, voice
// reset) and its destructor; requestRemoveAll and getNumActiveVoices from
// any thread (a voice-manager panel's panic and count on the message
// thread). No lock, no allocation: a fixed array with linear scans.

#include "frontend/events/VantorEvent.h"
#include "nodes/core/PerVoiceData.h"

#include <array>
#include <atomic>

namespace nodalis
{
class DspNetwork;
class OpaqueNode;
}

namespace vantor
{

struct ActiveVoiceList
{
    struct Entry
    {
        int voiceIndex = 0;
        VantorEvent event;
    };

    static constexpr int numSlots = 256;
    static constexpr int maxVoices = numSlots - 1;

    ActiveVoiceList() noexcept;

    // Lists {voice, event}, resets the network for the voice and sends it a
    // copy of the event (see the header comment). The caller holds the read
    // side of the network's lock.
    void startVoice (nodalis::DspNetwork& network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e);

    // The same for a compiled network: the caller holds the owner's lock of
    // the network.
    void startVoice (nodalis::OpaqueNode& network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e);

    // Routes the event by its type: note-ons are ignored (they reach the
    // network only through startVoice); a note-off goes to the voices whose
    // start event has its event id; all-notes-off becomes one note-off per
    // voice (its start event with the type changed and value 0);
    // controllers, pitch bend and aftertouch go to the voices started on
    // their channel, or once with the handler untouched when none is
    // listed; every other type goes to every listed voice (nothing without
    // voices). Entries are visited in slot order, each event with its voice
    // set. The caller holds the read side of the interpreted network's lock,
    // or the owner's lock of the compiled network.
    void sendEvent (nodalis::DspNetwork& network, nodalis::VoiceHandler& handler, const VantorEvent& e);
    void sendEvent (nodalis::OpaqueNode& network, nodalis::VoiceHandler& handler, const VantorEvent& e);

    // Removes the first entry of the voice: the last used entry moves into
    // its slot and the freed slot is zeroed. Returns the count afterwards (a
    // voice that is not listed changes nothing).
    int removeVoice (int voiceIndex) noexcept;

    // Zeroes the used slots and sets the count to 0.
    void removeAll() noexcept;

    // removeAll asked for from any thread: the list reads as empty at once
    // (getNumActiveVoices, contains) and is emptied by the owner's next
    // voice start, event or removal on the audio thread, before that call's
    // own work; the slots are never written from the asking thread.
    void requestRemoveAll() noexcept;

    // Zeroes the used slots (the count stays); owners call it while they are
    // destroyed.
    void clear() noexcept;

    bool contains (int voiceIndex) const noexcept;

    int getNumActiveVoices() const noexcept
    {
        return removeAllRequested.load (std::memory_order_relaxed) ? 0 : count.load (std::memory_order_relaxed);
    }
    const Entry& getEntry (int slot) const noexcept { return entries[(size_t) slot]; }

private:
    // The two calls the list makes into a network of either kind.
    struct NetworkCalls
    {
        void* network;
        void (*reset) (void* network);
        void (*handleEvent) (void* network, VantorEvent& e);
    };

    static NetworkCalls callsOf (nodalis::DspNetwork& network) noexcept;
    static NetworkCalls callsOf (nodalis::OpaqueNode& network) noexcept;

    void startVoice (const NetworkCalls& network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e);
    void sendEvent (const NetworkCalls& network, nodalis::VoiceHandler& handler, const VantorEvent& e);
    static void send (const NetworkCalls& network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e);

    // The audio thread's side of requestRemoveAll.
    void applyRemoveAllRequest() noexcept;

    std::array<Entry, (size_t) numSlots> entries {};
    // Written on the audio thread only; atomic for the readers elsewhere.
    std::atomic<int> count { 0 };
    std::atomic<bool> removeAllRequested { false };
};

} // namespace vantor
