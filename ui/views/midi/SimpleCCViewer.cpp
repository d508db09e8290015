/*
 * Turns the controller events of a player's current sequence into curves and shows the chosen ones
 * as editor lanes over a note viewer. The tables are the shared state: a rebuild refills them in
 * place and does not replace them, so open lanes stay attached to their table when the sequence
 * changes. Tables are added as new controller numbers turn up and are not removed, so a lane or a
 * menu entry can show a flat line for a number the current sequence lacks.
 */
#include "ui/views/midi/SimpleCCViewer.h"

#include "frontend/controller/MainController.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/editors/TableEditor.h"
#include "ui/views/midi/SimpleMidiViewer.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vantor
{

// A free function because the timer base needs its updater in the initialiser list, where a null
// player has to be handled too.
static PooledUIUpdater* updaterOf (MidiPlayer* p)
{
    return p != nullptr ? p->getMainController()->getGlobalUIUpdater() : nullptr;
}

SimpleCCViewer::CCTable::CCTable (int number)
    : ccNumber (number),
      table (new SampleLookupTable())
{
    resetToFlatLine();
}

void SimpleCCViewer::CCTable::resetToFlatLine()
{
    // After the reset the point at index 1 is moved to x = 1, y = 0, so the curve ends at 0.
    table->reset();
    table->setTablePoint (1, 1.0f, 0.0f, 0.5f);
}

//==============================================================================
SimpleCCViewer::SimpleCCViewer (MidiPlayer* p)
    : MidiPlayerBaseType (p),
      SimpleTimer (updaterOf (p), false)
{
    start();

    // Added before any lane exists, so lanes added later lie in front of it.
    noteViewer = std::make_unique<SimpleMidiViewer> (p);
    addAndMakeVisible (*noteViewer);

    rebuildCCValues();
    attachToPlayer();
}

SimpleCCViewer::~SimpleCCViewer()
{
    detachFromPlayer();
    stop();
    // The lanes edit tables owned by this view, so they are destroyed while those tables still
    // exist.
    lanes.clear();
    noteViewer = nullptr;
}

double SimpleCCViewer::getNormalisedPosition (double tick, double lengthInQuarters)
{
    // The -1 lies outside the valid range and tells the caller to skip the event; it also keeps a
    // division by zero out of the tables.
    if (! std::isfinite (tick) || ! std::isfinite (lengthInQuarters) || lengthInQuarters <= 0.0)
        return -1.0;

    // 960 ticks make a quarter: tick 1920 in a sequence of 4 quarters gives 0.5. An event past the
    // end, such as tick 4800, would give 1.25 and is held at 1.
    return juce::jlimit (0.0, 1.0, tick / 960.0 / lengthInQuarters);
}

SimpleCCViewer::CCTable* SimpleCCViewer::getTableFor (int ccNumber) const
{
    for (auto* t : tables)
        if (t->ccNumber == ccNumber)
            return t;

    return nullptr;
}

void SimpleCCViewer::rebuildCCValues()
{
    // Each table is refreshed once at the end, not once per point: a long
    // file of controllers stays a linear rebuild.
    std::vector<std::unique_ptr<Table::ScopedRefreshDelay>> delays;

    // Each delay is taken before its table is reset, so the reset is covered by the one refresh as
    // well.
    for (auto* t : tables)
    {
        delays.push_back (std::make_unique<Table::ScopedRefreshDelay> (*t->table));
        t->resetToFlatLine();
    }

    auto* p = getPlayer();
    auto s = p != nullptr ? p->getCurrentSequence() : nullptr;

    // Leaves the tables flat. The delays end with the function, so this early return refreshes
    // them too.
    if (s == nullptr)
        return;

    const auto length = s->getLengthInQuarters();
    // The timestamps are requested in ticks, the unit getNormalisedPosition expects.
    const auto events = s->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks);

    for (const auto& e : events)
    {
        if (e.getType() != VantorEvent::Type::Controller)
            continue;

        const auto number = e.getControllerNumber();
        auto* t = getTableFor (number);

        // The constructor has already made the new table flat, so it only needs a delay before
        // points are added.
        if (t == nullptr)
        {
            t = tables.add (new CCTable (number));
            delays.push_back (std::make_unique<Table::ScopedRefreshDelay> (*t->table));
        }

        const auto x = getNormalisedPosition ((double) e.getTimestamp(), length);

        // The table was made before this test, so its number appears in the menu even when the
        // sequence has no usable length.
        if (x < 0.0)
            continue;

        t->table->addTablePoint ((float) x, juce::jlimit (0.0f, 1.0f, (float) e.getControllerValue() / 127.0f), 0.5f);
    }
}

void SimpleCCViewer::sequenceLoaded (VantorMidiSequence::Ptr)
{
    rebuildCCValues();
}

void SimpleCCViewer::sequencesCleared()
{
    rebuildCCValues();
}

int SimpleCCViewer::getLaneNumber (int index) const
{
    // An index outside the array gives null, which is answered with -1.
    auto* lane = lanes[index];

    if (lane == nullptr)
        return -1;

    for (auto* t : tables)
        if (t->table.get() == lane->getEditedTable())
            return t->ccNumber;

    return -1;
}

void SimpleCCViewer::toggleLane (int ccNumber)
{
    auto* t = getTableFor (ccNumber);

    if (t == nullptr)
        return;

    for (int i = 0; i < lanes.size(); ++i)
    {
        if (lanes[i]->getEditedTable() == t->table.get())
        {
            // Removing the lane also deletes its editor and shifts the later indices, so the loop
            // is left at once.
            lanes.remove (i);
            resized();
            return;
        }
    }

    auto* mc = getPlayer() != nullptr ? getPlayer()->getMainController() : nullptr;
    // The array owns the editor from here on. Without a player it is built with a null undo
    // manager.
    auto* lane = lanes.add (new TableEditor (mc != nullptr ? mc->getControlUndoManager() : nullptr, t->table.get()));
    addAndMakeVisible (lane);
    resized();
}

void SimpleCCViewer::resized()
{
    const auto s = juce::jmin (getWidth(), 30);
    const auto w = getWidth() - s;
    noteViewer->setBounds (s, 0, w, getHeight());

    if (! lanes.isEmpty())
    {
        // Whole pixels: 3 lanes in a height of 200 get 66 each, and the last 2 pixels stay without
        // a lane.
        const auto laneHeight = getHeight() / lanes.size();
        auto y = 0;

        for (auto* lane : lanes)
        {
            const auto h = juce::jmax (0, juce::jmin (laneHeight, getHeight() - y));
            lane->setBounds (s, y, w, h);
            y += h;
        }
    }

    // The labels follow the lanes' positions, and toggleLane calls this method without a change of
    // size, so the repaint is requested here.
    repaint();
}

void SimpleCCViewer::paint (juce::Graphics& g)
{
    const auto s = juce::jmin (getWidth(), 30);
    const auto colour = juce::Colours::black.withAlpha ((juce::uint8) 0x66);
    g.setColour (colour);

    if (lanes.isEmpty())
    {
        // Without lanes the strip is a plain block, which leaves an area the note viewer does not
        // cover for opening the menu.
        g.fillRect (2, 2, juce::jmax (0, s - 4), juce::jmax (0, getHeight() - 4));
        return;
    }

    g.setFont (juce::Font (14.0f));

    for (int i = 0; i < lanes.size(); ++i)
    {
        const auto* lane = lanes[i];
        const juce::Rectangle<int> strip (1, lane->getY() + 1, juce::jmax (0, s - 2), juce::jmax (0, lane->getHeight() - 2));
        g.drawRect (strip, 1);
        g.drawText ("#" + juce::String (getLaneNumber (i)), strip, juce::Justification::centred, false);
    }
}

void SimpleCCViewer::mouseDown (const juce::MouseEvent&)
{
    juce::PopupMenu m;
    m.addSectionHeader ("Add MIDI CC lane");
    m.addSeparator();

    for (int i = 0; i < tables.size(); ++i)
    {
        auto shown = false;

        for (auto* lane : lanes)
            shown = shown || lane->getEditedTable() == tables[i]->table.get();

        // Ids start at 1 because a menu closed without a choice returns 0.
        m.addItem (i + 1, "CC #" + juce::String (tables[i]->ccNumber), true, shown);
    }

    const auto result = platform::DialogSeam::showPopupMenu (m, juce::PopupMenu::Options().withTargetComponent (this));

    // Choosing id 2 picks tables[1]. A result of 0 asks for index -1, for which the array returns
    // null, so nothing is toggled.
    if (auto* t = tables[result - 1].get())
        toggleLane (t->ccNumber);
}

} // namespace vantor
