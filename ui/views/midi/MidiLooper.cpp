/*
 * Edits and draws the loop in a player's current sequence. The length selector serves two
 * purposes: a change resizes the current sequence, and its value sets the length of each sequence
 * that the add button makes. The view keeps no sequence of its own but asks the player again for
 * each action and each paint, so a switch of sequence needs no more than a repaint. A timer adds
 * repaints while the player runs, which moves the playhead.
 */
#include "ui/views/midi/MidiLooper.h"
#include "frontend/controller/ControlUndoManager.h"

#include "frontend/controller/MainController.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/views/midi/SimpleMidiViewer.h"

namespace vantor
{

MidiLooper::MidiLooper (MidiPlayer* p)
    : MidiPlayerBaseType (p)
{
    setColour (bgColour, juce::Colours::black);
    setColour (itemColour, juce::Colours::white);
    setColour (itemColour2, juce::Colours::red);
    setColour (textColour, juce::Colours::white);

    lengthSelector.addItem ("1 Bar", 1);
    lengthSelector.addItem ("2 Bars", 2);
    lengthSelector.addItem ("4 Bars", 4);
    // The item ids equal the bar counts, and getLoopLengthInQuarters relies on that. The first
    // choice is made silently and before the listener is added, so building the view does not
    // resize the player's sequence.
    lengthSelector.setSelectedId (1, juce::dontSendNotification);
    lengthSelector.addListener (this);
    GlobalVantorLookAndFeel::setDefaultColours (lengthSelector);

    if (p != nullptr)
        lengthSelector.setLookAndFeel (&p->getMainController()->getGlobalLookAndFeel());

    addAndMakeVisible (lengthSelector);

    for (auto* b : { &clearButton, &addButton, &undoButton })
    {
        // The buttons keep a plain pointer to this member, which is why the destructor resets it.
        b->setLookAndFeel (&buttonLookAndFeel);
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    startTimer (timerIntervalMs);
    attachToPlayer();
}

MidiLooper::~MidiLooper()
{
    // Player callbacks and timer ticks both lead to repaints, so both are ended before the child
    // components are taken apart.
    detachFromPlayer();
    stopTimer();

    lengthSelector.setLookAndFeel (nullptr);

    for (auto* b : { &clearButton, &addButton, &undoButton })
        b->setLookAndFeel (nullptr);
}

double MidiLooper::getLoopLengthInQuarters() const
{
    // A bar counts as 4 quarters: id 4 gives 16.0. With nothing selected the id is 0, which is
    // raised to 1 and gives 4.0.
    return (double) juce::jmax (1, lengthSelector.getSelectedId()) * 4.0;
}

void MidiLooper::timerCallback()
{
    // A stopped player has no moving playhead, so the tick then costs no repaint.
    if (auto* p = getPlayer(); p != nullptr && p->getPlayState() != MidiPlayer::Stop && p->getCurrentSequence() != nullptr)
        repaint();
}

void MidiLooper::comboBoxChanged (juce::ComboBox*)
{
    if (auto* p = getPlayer())
    {
        if (auto s = p->getCurrentSequence())
        {
            s->setLengthInQuarters (getLoopLengthInQuarters());
            repaint();
        }
    }
}

void MidiLooper::buttonClicked (juce::Button* b)
{
    if (b == &addButton)
        addLoop();
    else if (b == &clearButton)
        clearTrack();
    else if (b == &undoButton)
        undo();
}

void MidiLooper::addLoop()
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    // The sequence gets its id, track and length before it is handed over, so the player receives
    // it complete. The counter is not reset when sequences are cleared, so a name is not used
    // twice by the same view.
    VantorMidiSequence::Ptr s (new VantorMidiSequence());
    s->setId ("Loop " + juce::String (loopCounter++));
    s->createEmptyTrack();
    s->setLengthInQuarters (getLoopLengthInQuarters());
    p->addSequence (s, true);
}

void MidiLooper::clearTrack()
{
    if (auto* p = getPlayer())
    {
        // Dropped before the edit; otherwise notes still waiting to be merged could turn up in the
        // track just emptied.
        p->discardPendingRecording();
        p->applyEdit ({}, VantorMidiSequence::OwnFormat, -1);
    }
}

void MidiLooper::undo()
{
    if (auto* p = getPlayer())
        if (auto* um = p->getUndoManager())
            ControlUndoManager::undo (um);
}

void MidiLooper::resized()
{
    const auto h = juce::jmin (getHeight(), 32);
    auto x = juce::jmin (getWidth(), 128);
    lengthSelector.setBounds (0, 0, x, h);

    for (auto* b : { &addButton, &clearButton, &undoButton })
    {
        // Each button takes what is left, up to 70 pixels. At a width of 300 the selector takes
        // 128 and the buttons 70, 70 and 32; in a narrower view the last ones shrink to 0, never
        // below.
        const auto w = juce::jmax (0, juce::jmin (getWidth() - x, 70));
        b->setBounds (x, 0, w, h);
        x += w;
    }
}

void MidiLooper::paint (juce::Graphics& g)
{
    g.fillAll (findColour (bgColour));

    const auto top = juce::jmin (getHeight(), 32);
    const auto area = getLocalBounds().withTrimmedTop (top).toFloat();
    auto* p = getPlayer();

    g.setColour (findColour (itemColour));

    if (p != nullptr)
    {
        if (auto s = p->getCurrentSequence())
        {
            // The sequence scales its notes into the area's size; they are
            // moved into the area below the controls.
            auto notes = s->getRectangleList (area);
            notes.offsetAll (area.getX(), area.getY());
            g.fillRectList (notes);
        }
    }

    // Drawn even without a sequence, and p may be null here. A fraction of 0.25 in a view 400
    // pixels wide puts the line at x = 100.
    const auto x = (float) getWidth() * (float) getPlayheadFraction (p);
    g.drawLine (x, area.getY(), x, area.getBottom(), 2.0f);
}

} // namespace vantor
