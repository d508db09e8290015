#pragma once

// MidiLearnPanel ("MidiLearnPanel", component "MIDI Control List"): the
// table of every MIDI-learn assignment of the main controller's automation
// handler. Rows run over the handler's 128 controller lists, controller 0
// first, each list in its stored order: column 1 shows the controller
// number, column 2 the parameter's display name (Processor::
// getAttributeDisplayName), both empty once the module is gone. "Min" and
// "Max" narrow the assignment's range within the parameter's full range,
// "Inverted" flips it, and Delete removes every assignment of that
// parameter (on any controller); the table refreshes at the handler's
// change message.
//
// The handler applies its assignments on the audio thread inside the audio
// lock: a range edit builds the new range here and the handler assigns it
// within that lock, as it removes entries, so a controller message applies
// the old range or the new one whole. The rows the table paints and asks
// about come from a copy of the assignments, taken within one take of that
// lock when the panel is made, at the handler's change message and after
// each edit made here: painting never takes the audio lock (a block that
// finds it taken is rendered silent). An edit first checks that the
// handler's entry at the row's place is still the row's: one
// moved by a change not yet told stores nothing and the rows are taken
// anew.
//
// Threads: the message thread.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "ui/floating/tables/TableFloatingTileBase.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

namespace vantor
{

class MidiLearnPanel : public TableFloatingTileBase,
                       public SafeChangeListener
{
public:
    explicit MidiLearnPanel (FloatingTile* parent);
    ~MidiLearnPanel() override;

    static juce::Identifier getPanelId() { return "MidiLearnPanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    int getNumRows() override;

    void removeRow (int row) override;
    bool setRowRange (int row, juce::NormalisableRange<double> newRange) override;
    juce::NormalisableRange<double> getRowRange (int row) const override;
    bool isRowValid (int row) const override;
    bool isRowInverted (int row) const override;
    juce::NormalisableRange<double> getRowFullRange (int row) const override;
    ValueToTextConverter getRowConverter (int row) const override;
    void setRowInverted (int row, bool shouldBeInverted) override;
    juce::String getIndexColumnTitle() const override { return "CC #"; }
    juce::String getCellText (int row, int columnId) const override;

    void changeListenerCallback (SafeChangeBroadcaster* b) override;

    // Takes a new copy of the assignments and refreshes the table.
    void refreshRows();

private:
    using Mapping = MidiControllerAutomationHandler::AutomationData;

    const Mapping* rowAt (int row) const;

    // Whether the handler's entry at the row's place is still the row's.
    bool isRowCurrent (int row) const;

    MidiControllerAutomationHandler* const handler;
    std::vector<Mapping> rows;

    JUCE_DECLARE_NON_COPYABLE (MidiLearnPanel)
};

} // namespace vantor
