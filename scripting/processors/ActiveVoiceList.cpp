#include "scripting/processors/ActiveVoiceList.h"

#include "nodes/core/OpaqueNode.h"
#include "nodes/network/DspNetwork.h"

namespace vantor
{

ActiveVoiceList::ActiveVoiceList() noexcept = default;

ActiveVoiceList::NetworkCalls ActiveVoiceList::callsOf (nodalis::DspNetwork& network) noexcept
{
    return { &network,
             [] (void* n) { static_cast<nodalis::DspNetwork*> (n)->resetWithReadLockHeld(); },
             [] (void* n, VantorEvent& e) { static_cast<nodalis::DspNetwork*> (n)->handleEventWithReadLockHeld (e); } };
}

ActiveVoiceList::NetworkCalls ActiveVoiceList::callsOf (nodalis::OpaqueNode& network) noexcept
{
    return { &network,
             [] (void* n) { static_cast<nodalis::OpaqueNode*> (n)->reset(); },
             [] (void* n, VantorEvent& e) { static_cast<nodalis::OpaqueNode*> (n)->handleEvent (e); } };
}

void ActiveVoiceList::startVoice (nodalis::DspNetwork& network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e)
{
    startVoice (callsOf (network), handler, voiceIndex, e);
}

void ActiveVoiceList::startVoice (nodalis::OpaqueNode& network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e)
{
    startVoice (callsOf (network), handler, voiceIndex, e);
}

void ActiveVoiceList::sendEvent (nodalis::DspNetwork& network, nodalis::VoiceHandler& handler, const VantorEvent& e)
{
    sendEvent (callsOf (network), handler, e);
}

void ActiveVoiceList::sendEvent (nodalis::OpaqueNode& network, nodalis::VoiceHandler& handler, const VantorEvent& e)
{
    sendEvent (callsOf (network), handler, e);
}

void ActiveVoiceList::send (const NetworkCalls& network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e)
{
    const nodalis::VoiceHandler::ScopedVoiceSetter voice (handler, voiceIndex);
    auto copy = e;
    network.handleEvent (network.network, copy);
}

void ActiveVoiceList::startVoice (const NetworkCalls& network, nodalis::VoiceHandler& handler, int voiceIndex, const VantorEvent& e)
{
    entries[(size_t) count] = { voiceIndex, e };
    count = juce::jmin (count + 1, maxVoices);

    const nodalis::VoiceHandler::ScopedVoiceSetter voice (handler, voiceIndex);

    {
        // With the voice set, polyphonic nodes reset only its state. An
        // interpreted network's caller holds the network lock's read side (a
        // writer that holds it instead keeps the caller from getting here:
        // the reset is skipped, never waited for); so do the events below.
        const nodalis::VoiceHandler::ScopedStartingVoice starting (handler, voiceIndex);
        network.reset (network.network);
    }

    auto copy = e;
    network.handleEvent (network.network, copy);
}

void ActiveVoiceList::sendEvent (const NetworkCalls& network, nodalis::VoiceHandler& handler, const VantorEvent& e)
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
                network.handleEvent (network.network, copy);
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
