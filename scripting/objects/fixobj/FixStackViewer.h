#pragma once

// fixobj::Stack::Viewer ("FixObjectStack Viewer"): the popup a debugger asks
// a stack for. A table with a 32-pixel index column and one 100-pixel column
// per member of the layout (the last ones get what is left of the width),
// under a 24-pixel header of member names, and one 24-pixel row per element
// slot: members x 100 + 32 wide and min(slots, 16) x 24 high at first.
//
// Each tick of the pooled UI timer refreshes the rows and repaints. A slot
// below the stack's used count is an active row: each member's value is
// read from the slot's record (an array member or an invalid one reads as
// undefined) and a value that differs from what the row held flashes its
// cell (1.0, falling by 0.05 per tick while the value stays). A row starts
// with the members' default values from the prototype, so a first refresh
// flashes only what differs from them. Rows that are not in use keep what
// they showed last and are drawn dim (cells at 2 %, text at 10 %, no flash
// fill); active cells at 5 % with the flash at 0.4 of its level and the
// text at 80 %. Values are written as literals: float members in their
// float form ("0.5f", "2.f"), the others as integers.
//
// After a recompilation the viewer binds the stack of the same name at its
// next tick (rows and columns start again when its layout or size differ).
// It reads the stack under the script lock and the provider lock
// (ScriptObjectView): a tick that finds the script lock busy changes no
// row. A direct callback on the audio thread holds no lock, so a value it
// is writing may show mixed for a tick.
//
// Threads: the message thread (construction, ticks, painting).

#include "scripting/objects/debug/ObjectViewerSupport.h"
#include "scripting/objects/fixobj/FixArray.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
namespace fixobj
{

class Stack::Viewer : public juce::Component,
                      public ScriptObjectView,
                      public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int indexColumnWidth = 32;
    static constexpr int columnWidth = 100;
    static constexpr int rowHeight = 24;
    static constexpr int maxVisibleRows = 16;
    static constexpr float flashDecay = 0.05f;

    // One element slot.
    struct Row
    {
        Row (const LayoutBase::MemoryLayoutItem::List& layout, int index);

        // The index column and the member cells, from the area's left edge.
        void paint (juce::Graphics& g, juce::Rectangle<int> area) const;

        // The text of a cell.
        juce::String getText (int column) const;

        juce::Array<int> types;
        bool active = false;
        int index = 0;
        juce::Array<juce::var> values;
        juce::Array<float> flash;
    };

    explicit Viewer (Stack& stack);
    ~Viewer() override;

    // Refreshes the rows, then repaints.
    void timerCallback() override;

    void paint (juce::Graphics& g) override;

    // The refresh of a tick (without the repaint).
    void refresh();

    const juce::StringArray& getColumnNames() const noexcept { return columnNames; }
    int getNumRows() const noexcept { return rows.size(); }
    const Row* getRow (int index) const noexcept { return rows[index]; }

private:
    void refreshFrom (Stack& stack);

    juce::StringArray columnNames;
    juce::OwnedArray<Row> rows;

    JUCE_DECLARE_NON_COPYABLE (Viewer)
};

} // namespace fixobj
} // namespace vantor
