#pragma once

// For threaded tests of tempo hand-overs: a rendering step that raises the
// main controller's tempo as a block does, and a listener that notices when
// a value older than one it had heard reaches it.

#include "frontend/controller/MainController.h"

#include <atomic>

namespace vantor::test
{

// Follows a tempo and a song position that only rise: a value below the
// last one means that a hand-over was older than a change it had heard.
struct RisingTempoListener : public TempoListener
{
    void tempoChanged (double t) override
    {
        if (t < lastTempo.load())
            tempoWentBack.store (true);

        lastTempo.store (t);
    }

    void onTransportChange (bool, double ppq) override
    {
        if (ppq < lastPosition.load())
            positionWentBack.store (true);

        lastPosition.store (ppq);
    }

    std::atomic<double> lastTempo { 0.0 }, lastPosition { -1.0 };
    std::atomic<bool> tempoWentBack { false }, positionWentBack { false };
};

// One block of the rendering: tries the AudioLock as the engine's block
// callback does; with it, raises the tempo a little and tells the listeners
// (and, given a position, moves the transport on to the new tempo's value,
// playing and stopped in turn). False when the lock was taken.
inline bool raiseTempoInBlock (MainController& mc, double& tempo, juce::AudioPlayHead::CurrentPositionInfo* position = nullptr)
{
    if (! mc.getAudioLock().tryEnter())
        return false;

    tempo += 0.001;
    mc.setHostBpm (tempo);

    if (position != nullptr)
    {
        position->bpm = tempo;
        position->isPlaying = ! position->isPlaying;
        position->ppqPosition = tempo;
        mc.handleTransportCallbacks (*position, MasterClock::GridInfo());
    }

    mc.getAudioLock().exit();
    return true;
}

} // namespace vantor::test
