/*
 * Draws a sequence's notes from a cached rectangle list and lets the mouse move the playhead.
 * Sequence callbacks and resizes refill the cache; paint just reads it, so the timer's repaints do
 * not query the sequence. The mouse handlers share seekPosition and wasPlaying: a press sets them,
 * a drag moves the position, and the release uses both and resets them.
 */
#include "ui/views/midi/SimpleMidiViewer.h"

#include <cmath>

namespace vantor
{

double getPlayheadFraction (const MidiPlayer* player)
{
    if (player == nullptr)
        return 0.0;

    // NaN and infinities must not get through, since getPlayheadX rounds the result to a pixel.
    const auto p = player->getPlaybackPosition();
    return std::isfinite (p) ? p : 0.0;
}

SimpleMidiViewer::SimpleMidiViewer (MidiPlayer* p)
    : MidiPlayerBaseType (p)
{
    setColour (bgColour, juce::Colours::black.withAlpha ((juce::uint8) 0x1A));
    setColour (noteFillColour, juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    setColour (playheadColour, juce::Colours::white);
    setColour (noteOutlineColour, juce::Colours::black.withAlpha ((juce::uint8) 0x80));

    startTimer (timerIntervalMs);
    attachToPlayer();
}

SimpleMidiViewer::~SimpleMidiViewer()
{
    detachFromPlayer();
    stopTimer();
}

void SimpleMidiViewer::rebuild()
{
    // Cleared first, so that without a player or a sequence the view shows no notes.
    rectangles.clear();

    if (auto* p = getPlayer())
        if (auto s = p->getCurrentSequence())
            rectangles = s->getRectangleList (getLocalBounds().toFloat());

    repaint();
}

void SimpleMidiViewer::sequenceLoaded (VantorMidiSequence::Ptr) { rebuild(); }
void SimpleMidiViewer::sequencesCleared() { rebuild(); }

int SimpleMidiViewer::getPlayheadX() const
{
    // Zero counts as a seek to the start; a negative value means no seek. A width of 200 and p
    // 0.25 give x 50.
    const auto p = seekPosition >= 0.0 ? seekPosition : getPlayheadFraction (getPlayer());
    return juce::roundToInt ((double) getWidth() * p);
}

void SimpleMidiViewer::paint (juce::Graphics& g)
{
    g.fillAll (findColour (bgColour));

    for (const auto& r : rectangles)
    {
        g.setColour (findColour (noteFillColour));
        g.fillRect (r);
        g.setColour (findColour (noteOutlineColour));
        g.drawRect (r, 1.0f);
    }

    g.setColour (findColour (playheadColour));
    g.fillRect (getPlayheadX(), 0, 1, getHeight());
}

// A drag can leave the view, so the fraction is clamped: at width 200, x 250 gives 1.0 and x -10
// gives 0.0.
double SimpleMidiViewer::positionOf (const juce::MouseEvent& e) const
{
    // A view without width has no position to seek to.
    return getWidth() > 0 ? juce::jlimit (0.0, 1.0, (double) e.x / (double) getWidth()) : 0.0;
}

void SimpleMidiViewer::mouseDown (const juce::MouseEvent& e)
{
    if (auto* p = getPlayer())
    {
        // Read before the stop below, which can change the state that mouseUp relies on.
        wasPlaying = p->getPlayState() != MidiPlayer::Stop;
        p->stopWithMasterClock (0);
    }

    seekPosition = positionOf (e);
    repaint();
}

void SimpleMidiViewer::mouseDrag (const juce::MouseEvent& e)
{
    seekPosition = positionOf (e);
    repaint();
}

void SimpleMidiViewer::mouseUp (const juce::MouseEvent& e)
{
    seekPosition = positionOf (e);
    repaint();

    if (auto* p = getPlayer(); p != nullptr && wasPlaying)
    {
        p->playWithMasterClock (0);
        p->setAttribute (MidiPlayer::CurrentPosition, (float) seekPosition, dispatch::sendNotification);
    }

    // Reset after the position was handed over; the negative value gives the playhead back to the
    // player.
    wasPlaying = false;
    seekPosition = -1.0;
}

} // namespace vantor
