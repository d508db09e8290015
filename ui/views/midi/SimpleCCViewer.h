#pragma once

// SimpleCCViewer ("CC Viewer" of the MIDI overlay panel): the controllers of
// the player's current track as curves, one table per controller number,
// over a note viewer of the same player.
//
// - Rebuild (construction, new or cleared sequence): every table is set to
//   a flat line at 0; each controller event puts a point at (tick / 960 /
//   the length in quarters, value / 127) into the table of its number
//   (made on first use). x is held within 0 ... 1, and a sequence without
//   length gives flat tables without points, so every point is a finite
//   number inside the table.
// - A press opens a menu ("Add MIDI CC lane", then "CC #n" per table, ticked
//   when shown) through the dialog seam; choosing a number shows its lane
//   (a table editor with the main controller's undo manager), or hides it
//   when shown.
// - Layout: the note viewer at (s, 0, w - s, h), s = min (w, 30); the lanes
//   stacked over it; the strip left of them holds the lanes' labels "#n".
//
// Threads: the message thread only.

#include "modules/midi/MidiPlayerBaseType.h"
#include "ui/data/Table.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class SimpleMidiViewer;
class TableEditor;

class SimpleCCViewer : public juce::Component,
                       public MidiPlayerBaseType,
                       public PooledUIUpdater::SimpleTimer
{
public:
    struct CCTable : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<CCTable>;
        using List = juce::ReferenceCountedArray<CCTable>;

        explicit CCTable (int number);

        // The flat line at 0 the table starts from.
        void resetToFlatLine();

        const int ccNumber;
        SampleLookupTable::Ptr table;

        JUCE_DECLARE_WEAK_REFERENCEABLE (CCTable)
    };

    explicit SimpleCCViewer (MidiPlayer* player);
    ~SimpleCCViewer() override;

    int getPreferredHeight() const override { return 200; }

    // Rebuilds the tables from the current sequence.
    void rebuildCCValues();

    // The x a controller event at the tick takes in a sequence of the length
    // (0 ... 1; -1 when the length gives no position).
    static double getNormalisedPosition (double tick, double lengthInQuarters);

    const CCTable::List& getTables() const noexcept { return tables; }
    CCTable* getTableFor (int ccNumber) const;

    int getNumLanes() const noexcept { return lanes.size(); }
    TableEditor* getLane (int index) const noexcept { return lanes[index]; }

    // The controller number a lane shows, -1 when its table is gone.
    int getLaneNumber (int index) const;

    // Shows the table's lane, or hides it when it is shown.
    void toggleLane (int ccNumber);

    SimpleMidiViewer& getNoteViewer() noexcept { return *noteViewer; }

    void sequenceLoaded (VantorMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;

    void timerCallback() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    CCTable::List tables;
    juce::OwnedArray<TableEditor> lanes;
    std::unique_ptr<SimpleMidiViewer> noteViewer;

    JUCE_DECLARE_NON_COPYABLE (SimpleCCViewer)
};

} // namespace vantor
