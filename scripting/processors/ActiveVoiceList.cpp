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
    applyRemoveAllRequest();

    const auto n = count.load (std::memory_order_relaxed);
    entries[(size_t) n] = { voiceIndex, e };
    count.store (juce::jmin (n + 1, maxVoices), std::memory_order_relaxed);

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

    applyRemoveAllRequest();

    // Read at each step: a network's reset of a voice while it takes an
    // event removes that voice from the list.
    const auto getUsedCount = [this] { return count.load (std::memory_order_relaxed); };

    switch (e.getType())
    {
        case Type::NoteOn:
            return;

        case Type::NoteOff:
            for (int i = 0; i < getUsedCount(); ++i)
                if (entries[(size_t) i].event.getEventId() == e.getEventId())
                    send (network, handler, entries[(size_t) i].voiceIndex, e);
            return;

        case Type::AllNotesOff:
            for (int i = 0; i < getUsedCount(); ++i)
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
            if (getUsedCount() == 0)
            {
                auto copy = e;
                network.handleEvent (network.network, copy);
                return;
            }

            for (int i = 0; i < getUsedCount(); ++i)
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
            for (int i = 0; i < getUsedCount(); ++i)
                send (network, handler, entries[(size_t) i].voiceIndex, e);
            return;
    }
}

int ActiveVoiceList::removeVoice (int voiceIndex) noexcept
{
    applyRemoveAllRequest();
    const auto n = count.load (std::memory_order_relaxed);

    if (n <= 0)
        return 0;

    for (int i = 0; i < n; ++i)
    {
        if (entries[(size_t) i].voiceIndex == voiceIndex)
        {
            const auto last = juce::jmax (n - 1, 0);
            entries[(size_t) i] = entries[(size_t) last];
            entries[(size_t) last] = Entry();
            count.store (last, std::memory_order_relaxed);
            return last;
        }
    }

    return n;
}

void ActiveVoiceList::removeAll() noexcept
{
    clear();
    count.store (0, std::memory_order_relaxed);
}

void ActiveVoiceList::requestRemoveAll() noexcept
{
    removeAllRequested.store (true);
}

void ActiveVoiceList::applyRemoveAllRequest() noexcept
{
    if (removeAllRequested.load (std::memory_order_relaxed) && removeAllRequested.exchange (false))
        removeAll();
}

void ActiveVoiceList::clear() noexcept
{
    const auto n = count.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
        entries[(size_t) i] = Entry();
}

bool ActiveVoiceList::contains (int voiceIndex) const noexcept
{
    if (removeAllRequested.load (std::memory_order_relaxed))
        return false;

    const auto numUsed = count.load (std::memory_order_relaxed);

    for (int i = 0; i < numUsed; ++i)
        if (entries[(size_t) i].voiceIndex == voiceIndex)
            return true;

    return false;
}

} // namespace vantor
