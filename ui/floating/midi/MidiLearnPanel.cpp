/*
 * Feeds a table from a copied list of assignments and turns the table's edits into calls on the
 * handler. Questions about a row go through rowAt, which looks only at the copy; range and
 * inversion edits first pass isRowCurrent, which compares the copy with the handler's live entry.
 * The handler's change message and successful edits end in refreshRows, so a row number or Mapping
 * pointer holds only until the next refresh.
 */
#include "ui/floating/midi/MidiLearnPanel.h"

#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"

namespace vantor
{

namespace
{
    MidiControllerAutomationHandler* handlerOf (MainController* mc)
    {
        return mc != nullptr ? &mc->getMidiControlAutomationHandler() : nullptr;
    }
}

MidiLearnPanel::MidiLearnPanel (FloatingTile* parent)
    : TableFloatingTileBase (parent),
      handler (handlerOf (getMainController()))
{
    if (handler != nullptr)
    {
        // Listening starts before the copy is taken, so a change made in between still brings a
        // message and a fresh copy.
        handler->addChangeListener (this);
        rows = handler->getMappings();
    }

    setName ("MIDI Control List");
    initialiseTable();
}

MidiLearnPanel::~MidiLearnPanel()
{
    if (handler != nullptr)
        handler->removeChangeListener (this);

    // The table belongs to the base class and is still there when this part and its rows are gone,
    // so it must stop asking for rows now.
    getTable().setModel (nullptr);
}

// Gives null for a row out of range, such as -1, and for an inactive entry. The pointer leads into
// rows and dies with the next refreshRows.
const MidiLearnPanel::Mapping* MidiLearnPanel::rowAt (int row) const
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return nullptr;

    const auto& m = rows[(size_t) row];
    return m.active ? &m : nullptr;
}

bool MidiLearnPanel::isRowCurrent (int row) const
{
    const auto* m = rowAt (row);

    if (handler == nullptr || m == nullptr)
        return false;

    // An edit names its row by its place in the handler: the entry there
    // must still be the one the row shows (a change not yet told moves it).
    const auto now = handler->getMappingAt (row);
    // The controller number is compared in addition to ==. If an entry above was removed unseen,
    // the handler's entry at this index is a different one and the edit is turned down.
    return now.active && now == *m && now.controllerNumber == m->controllerNumber;
}

void MidiLearnPanel::refreshRows()
{
    rows = handler != nullptr ? handler->getMappings() : std::vector<Mapping>();
    // Covers a changed row count; the repaint after it covers rows whose text changed while the
    // count stayed the same.
    getTable().updateContent();
    repaint();
}

int MidiLearnPanel::getNumRows()
{
    numRows = (int) rows.size();
    return numRows;
}

// Names the assignment by module and attribute, not by row index, so unlike the other edits it
// needs no isRowCurrent check.
void MidiLearnPanel::removeRow (int row)
{
    const auto* m = rowAt (row);

    if (handler == nullptr || m == nullptr)
        return;

    // Copied first: a change message delivered within the removal replaces
    // the rows.
    const auto module = m->processor;
    const auto attribute = m->attribute;
    handler->removeMapping (module.get(), attribute, juce::sendNotification);
    refreshRows();
}

// False means nothing was stored. A stale row also refreshes the table; a range the handler
// refuses leaves the rows alone.
bool MidiLearnPanel::setRowRange (int row, juce::NormalisableRange<double> newRange)
{
    if (! isRowCurrent (row))
    {
        refreshRows();
        return false;
    }

    // The handler can't be null here, as isRowCurrent is false without one.
    if (! handler->setMappingRange (row, std::move (newRange)))
        return false;

    refreshRows();
    return true;
}

juce::NormalisableRange<double> MidiLearnPanel::getRowRange (int row) const
{
    const auto* m = rowAt (row);
    return m != nullptr ? m->range : juce::NormalisableRange<double>();
}

bool MidiLearnPanel::isRowValid (int row) const
{
    return rowAt (row) != nullptr;
}

bool MidiLearnPanel::isRowInverted (int row) const
{
    const auto* m = rowAt (row);
    return m != nullptr && m->inverted;
}

juce::NormalisableRange<double> MidiLearnPanel::getRowFullRange (int row) const
{
    const auto* m = rowAt (row);
    return m != nullptr ? m->completeRange : juce::NormalisableRange<double>();
}

ValueToTextConverter MidiLearnPanel::getRowConverter (int row) const
{
    const auto* m = rowAt (row);
    return m != nullptr ? ValueToTextConverter (m->converter) : ValueToTextConverter();
}

void MidiLearnPanel::setRowInverted (int row, bool shouldBeInverted)
{
    // A stale row skips the handler call and only refreshes; a current row refreshes only if the
    // handler accepted the change.
    if (! isRowCurrent (row) || handler->setMappingInverted (row, shouldBeInverted))
        refreshRows();
}

juce::String MidiLearnPanel::getCellText (int row, int columnId) const
{
    const auto* m = rowAt (row);
    auto* module = m != nullptr ? m->processor.get() : nullptr;

    // The copied row can outlive its module, so the module is checked before its attribute name is
    // asked for.
    if (module == nullptr)
        return {};

    switch (columnId)
    {
        case IndexColumn:     return juce::String (m->controllerNumber);
        case ParameterColumn: return Processor::getAttributeDisplayName (module, m->attribute);
        default:              return {};
    }
}

void MidiLearnPanel::changeListenerCallback (SafeChangeBroadcaster*)
{
    refreshRows();
}

} // namespace vantor
