#include "scripting/processors/ActiveVoiceList.h"

#include "nodes/core/OpaqueNode.h"
#include "nodes/network/DspNetwork.h"

namespace vantor
{

namespace
{

// What the list calls: a scripted network's reset and event entries, or a
// compiled network node's callbacks.
struct ScriptNetworkTarget
{
    void resetWithReadLockHeld() { network.resetWithReadLockHeld(); }
    void handleEventWithReadLockHeld (VantorEvent& e) { network.handleEventWithReadLockHeld (e); }

    nodalis::DspNetwork& network;
};

struct OpaqueNodeTarget
{
    void resetWithReadLockHeld() { node.reset(); }
    void handleEventWithReadLockHeld (VantorEvent& e) { node.handleEvent (e); }

    nodalis::OpaqueNode& node;
};

} // namespace

ActiveVoiceList::ActiveVoiceList() noexcept = default;

void ActiveVoiceList::startVoice (nodalis::DspNetwork& network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e)
{
    startVoiceOn (ScriptNetworkTarget { network }, handler, voiceIndex, e);
}

void ActiveVoiceList::sendEvent (nodalis::DspNetwork& network, nodalis::VoiceHandler& handler, const VantorEvent& e)
{
    sendEventTo (ScriptNetworkTarget { network }, handler, e);
}

void ActiveVoiceList::startVoice (nodalis::OpaqueNode& node, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e)
{
    startVoiceOn (OpaqueNodeTarget { node }, handler, voiceIndex, e);
}

void ActiveVoiceList::sendEvent (nodalis::OpaqueNode& node, nodalis::VoiceHandler& handler, const VantorEvent& e)
{
    sendEventTo (OpaqueNodeTarget { node }, handler, e);
}

template <class Target>
void ActiveVoiceList::send (Target network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e)
{
    const nodalis::VoiceHandler::ScopedVoiceSetter voice (handler, voiceIndex);
    auto copy = e;
    network.handleEventWithReadLockHeld (copy);
}

template <class Target>
void ActiveVoiceList::startVoiceOn (Target network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e)
{
    entries[(size_t) count] = { voiceIndex, e };
    count = juce::jmin (count + 1, maxVoices);

    const nodalis::VoiceHandler::ScopedVoiceSetter voice (handler, voiceIndex);

    {
        // With the voice set, polyphonic nodes reset only its state. The
        // caller holds the network lock's read side (a writer that holds it
        // instead keeps the caller from getting here: the reset is skipped,
        // never waited for); so do the events below.
        const nodalis::VoiceHandler::ScopedStartingVoice starting (handler, voiceIndex);
        network.resetWithReadLockHeld();
    }

    auto copy = e;
    network.handleEventWithReadLockHeld (copy);
}

template <class Target>
void ActiveVoiceList::sendEventTo (Target network, nodalis::VoiceHandler& handler, const VantorEvent& e)
{
    using Type = VantorEvent::Type;

    switch (e.getType())
    {
        case Type::NoteOn:
            return;

        case Type::NoteOff:
            for (int i = 0; i < count; ++i)
                if (entries[(size_t) i].event.getEventId() == e.getEventId())
                    send (network, handler, entries[(size_t) i].voiceIndex, e);
            return;

        case Type::AllNotesOff:
            for (int i = 0; i < count; ++i)
            {
                auto off = entries[(size_t) i].event;
                off.setType (Type::NoteOff);
                off.setVelocity (0);
                send (network, handler, entries[(size_t) i].voiceIndex, off);
            }
            return;

        case Type::Controller:
        case Type::PitchBend:
        case Type::Aftertouch:
            if (count == 0)
            {
                auto copy = e;
                network.handleEventWithReadLockHeld (copy);
                return;
            }

            for (int i = 0; i < count; ++i)
                if (entries[(size_t) i].event.getChannel() == e.getChannel())
                    send (network, handler, entries[(size_t) i].voiceIndex, e);
            return;

        case Type::Empty:
        case Type::SongPosition:
        case Type::MidiStart:
        case Type::MidiStop:
        case Type::VolumeFade:
        case Type::PitchFade:
        case Type::TimerEvent:
        case Type::ProgramChange:
        default:
            for (int i = 0; i < count; ++i)
                send (network, handler, entries[(size_t) i].voiceIndex, e);
            return;
    }
}

int ActiveVoiceList::removeVoice (int voiceIndex) noexcept
{
    if (count <= 0)
        return 0;

    for (int i = 0; i < count; ++i)
    {
        if (entries[(size_t) i].voiceIndex == voiceIndex)
        {
            count = juce::jmax (count - 1, 0);
            entries[(size_t) i] = entries[(size_t) count];
            entries[(size_t) count] = Entry();
            return count;
        }
    }

    return count;
}

void ActiveVoiceList::removeAll() noexcept
{
    clear();
    count = 0;
}

void ActiveVoiceList::clear() noexcept
{
    for (int i = 0; i < count; ++i)
        entries[(size_t) i] = Entry();
}

bool ActiveVoiceList::contains (int voiceIndex) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (entries[(size_t) i].voiceIndex == voiceIndex)
            return true;

    return false;
}

} // namespace vantor
