/*
 * Turns one block's position and grid result into listener calls by comparing them with the
 * position stored last. Tempo listeners hear of resync, transport and signature before the musical
 * listeners hear of beats and grid steps. The caller has to store the new position after this
 * step: stored earlier it would hide the changes, and left out, the same change would be announced
 * again.
 */
#include "ui/lookandfeel/TransportNotifier.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

namespace vantor
{

void TransportNotifier::addTempoListener (TempoListener* listener)            { addWeakListenerOnce (tempoListeners, listener); }
void TransportNotifier::removeTempoListener (TempoListener* listener)         { removeWeakListener (tempoListeners, listener); }
void TransportNotifier::addMusicalUpdateListener (TempoListener* listener)    { addWeakListenerOnce (musicalUpdateListeners, listener); }
void TransportNotifier::removeMusicalUpdateListener (TempoListener* listener) { removeWeakListener (musicalUpdateListeners, listener); }

void TransportNotifier::distributePositionInfo (const PositionInfo& position, const MasterClock::GridInfo& gridInfo) const noexcept
{
    const auto ppq = position.ppqPosition;

    if (gridInfo.resync)
        forEach (tempoListeners, [ppq] (TempoListener& l) { l.onResync (ppq); });

    // The first grid step in playback sends this even when the playing state is unchanged, so a
    // listener can get the same state twice.
    if (position.isPlaying != lastPosition.isPlaying || (gridInfo.change && gridInfo.firstGridInPlayback))
    {
        const auto playing = position.isPlaying;
        forEach (tempoListeners, [playing, ppq] (TempoListener& l) { l.onTransportChange (playing, ppq); });
    }

    const auto numerator = position.timeSigNumerator;
    const auto denominator = position.timeSigDenominator;

    if (numerator != lastPosition.timeSigNumerator || denominator != lastPosition.timeSigDenominator)
        forEach (tempoListeners, [numerator, denominator] (TempoListener& l) { l.onSignatureChange (numerator, denominator); });

    if (! musicalUpdateListeners.isEmpty())
    {
        // Both indices use the new denominator and so count the same unit: in 6/8 a quarter holds
        // 2 beats, and ppq 1.5 is beat 3. A denominator of 0 makes both 0, which keeps the
        // division below from running.
        const auto beatsPerQuarter = (double) denominator * 0.25;
        const auto beatIndex = (int) (beatsPerQuarter * ppq);
        const auto lastBeatIndex = (int) (beatsPerQuarter * lastPosition.ppqPosition);

        if (beatIndex != lastBeatIndex)
        {
            // With the bar start at 3.0 in 6/8, a beat at 3.2 opens the bar (0.2 is under 0.5) and
            // one at 3.6 does not.
            bool isNewBar;

            if (position.ppqPositionOfLastBarStart != 0.0)
            {
                // Less than one beat after the start of the bar.
                isNewBar = 1.0 / beatsPerQuarter > ppq - position.ppqPositionOfLastBarStart;
            }
            else
            {
                // No bar position from the host (or the first bar): a bar
                // holds `numerator` beats from the song start.
                isNewBar = numerator > 0 && beatIndex % numerator == 0;
            }

            forEach (musicalUpdateListeners, [beatIndex, isNewBar] (TempoListener& l) { l.onBeatChange (beatIndex, isNewBar); });
        }
    }

    if (gridInfo.change)
        forEach (musicalUpdateListeners, [&gridInfo] (TempoListener& l)
        {
            l.onGridChange (gridInfo.gridIndex, gridInfo.timestamp, gridInfo.firstGridInPlayback);
        });
}

} // namespace vantor
