#pragma once

// FrontendMacroPanel ("FrontendMacroPanel", component "Macro Edit Table"):
// the table of every connection of the root chain's eight macro slots, slot
// 0's first, each slot's in its stored order. Column 1 shows the name of the
// first slot that holds the connection's module attribute, column 2 the
// connection's parameter name. "Min" and "Max" narrow the connection's
// macro range (its interval and skew stay), "Inverted" flips it, and Delete
// takes the connection out of its slot. The list is rebuilt whenever the
// table counts its rows; the table updates at every connection change the
// broadcaster announces. While the interface does not offer macros in the
// front end (MainController::hasMacroControlsInFrontEnd), the panel shows
// only "Macros are not enabled on the Front Interface" and no rows.
//
// A row keeps its slot and the connection's serial, never a pointer: a
// connection removed by another thread (a script, a preset load) is deleted
// there, and its row then shows empty texts and ignores edits. The row's
// data is read under the slot's read side; edits go through the slot
// (MacroControlData::setEntryRange, setEntryInverted), which writes under
// its writer lock and the write side that the forwarding of macro values
// reads under.
//
// Threads: the message thread.

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "ui/floating/tables/TableFloatingTileBase.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <vector>

namespace vantor
{

class FrontendMacroPanel : public TableFloatingTileBase,
                           public MacroControlBroadcaster::MacroConnectionListener
{
public:
    explicit FrontendMacroPanel (FloatingTile* parent);
    ~FrontendMacroPanel() override;

    static juce::Identifier getPanelId() { return "FrontendMacroPanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    // Rebuilds the list of connections and counts it (0 while the front
    // end offers no macros).
    int getNumRows() override;

    void removeRow (int row) override;
    bool setRowRange (int row, juce::NormalisableRange<double> newRange) override;
    juce::NormalisableRange<double> getRowRange (int row) const override;
    bool isRowValid (int row) const override;
    bool isRowInverted (int row) const override;
    juce::NormalisableRange<double> getRowFullRange (int row) const override;
    ValueToTextConverter getRowConverter (int row) const override;
    void setRowInverted (int row, bool shouldBeInverted) override;
    juce::String getIndexColumnTitle() const override { return "Source"; }
    juce::String getCellText (int row, int columnId) const override;

    void paint (juce::Graphics& g) override;

    void macroConnectionChanged (int macroIndex, Processor* module, int parameterIndex, bool wasAdded) override;

    bool areMacrosEnabled() const;

private:
    // One row: the slot that held the connection and its serial.
    struct Connection
    {
        int slot = -1;
        juce::uint64 serial = 0;
    };

    // What a row shows, read whole under the slot's read side.
    struct RowData
    {
        bool alive = false;
        juce::WeakReference<Processor> module;
        int parameterIndex = -1;
        juce::String parameterName;
        juce::String converter;
        juce::NormalisableRange<double> fullRange;
        juce::NormalisableRange<double> range;
        bool inverted = false;
    };

    bool getConnection (int row, Connection& c) const;
    RowData readRow (int row) const;
    MacroControlBroadcaster::MacroControlData* getSlot (int index) const;

    MacroControlBroadcaster* const macroChain;
    mutable SpinReadWriteLock listLock;
    std::vector<Connection> connectionList;

    JUCE_DECLARE_NON_COPYABLE (FrontendMacroPanel)
};

} // namespace vantor
