/*
 * Lists macro connections as table rows and passes edits on to the macro slots. getNumRows is the
 * only place that fills the list; the other row methods turn a row number into a slot index and
 * serial, then ask that slot for the entry again on each call. The lock covers just this list, not
 * the entries themselves. A change of connections leads back to getNumRows through the table, so
 * row numbers hold only until the next count.
 */
#include "ui/floating/panels/FrontendMacroPanel.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace vantor
{

namespace
{
    // A dedicated macro chain wins over the main synth chain. The result can be null, so users of
    // macroChain check it first.
    MacroControlBroadcaster* broadcasterOf (MainController* mc)
    {
        if (mc == nullptr)
            return nullptr;

        auto* chain = mc->getMacroChain();

        if (chain == nullptr)
            chain = mc->getMainSynthChain();

        return chain;
    }
}

FrontendMacroPanel::FrontendMacroPanel (FloatingTile* parent)
    : TableFloatingTileBase (parent),
      macroChain (broadcasterOf (getMainController()))
{
    listLock.setEnabled (true);

    if (macroChain != nullptr)
        macroChain->addMacroConnectionListener (this);

    setName ("Macro Edit Table");
    initialiseTable();
}

FrontendMacroPanel::~FrontendMacroPanel()
{
    if (macroChain != nullptr)
        macroChain->removeMacroConnectionListener (this);

    // The base class is destroyed after this part, so the table must not be left with a model
    // whose list is already gone.
    getTable().setModel (nullptr);
}

bool FrontendMacroPanel::areMacrosEnabled() const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->hasMacroControlsInFrontEnd();
}

MacroControlBroadcaster::MacroControlData* FrontendMacroPanel::getSlot (int index) const
{
    return macroChain != nullptr ? macroChain->getMacroControlData (index) : nullptr;
}

int FrontendMacroPanel::getNumRows()
{
    if (! areMacrosEnabled() || macroChain == nullptr)
    {
        // The swap moves the old rows into a vector that outlives the lock's scope, so their
        // memory is freed after the lock is released.
        std::vector<Connection> none;
        {
            SpinReadWriteLock::ScopedWrite sl (listLock);
            connectionList.swap (none);
        }

        numRows = 0;
        return 0;
    }

    std::vector<Connection> newList;

    for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
    {
        if (auto* slot = getSlot (i))
        {
            // The search serves as a loop here: answering false for each entry keeps it going to
            // the end. With two entries in slot 0 and one in slot 3, rows 0 and 1 point to slot 0
            // and row 2 to slot 3.
            slot->containsEntry ([&] (const MacroControlBroadcaster::MacroControlledParameterData& p)
            {
                newList.push_back ({ i, p.getSerial() });
                return false;
            });
        }
    }

    {
        SpinReadWriteLock::ScopedWrite sl (listLock);
        connectionList.swap (newList);
    }

    // After the swap newList holds the previous rows, so the count has to come from
    // connectionList.
    numRows = (int) connectionList.size();
    return numRows;
}

// Copies the pair out, so no caller holds the list lock while it calls into a slot. On false, c is
// left untouched.
bool FrontendMacroPanel::getConnection (int row, Connection& c) const
{
    SpinReadWriteLock::ScopedRead sl (listLock);

    if (! juce::isPositiveAndBelow (row, (int) connectionList.size()))
        return false;

    c = connectionList[(size_t) row];
    return true;
}

// alive becomes true only if the slot still finds the serial; otherwise every field keeps its
// default, such as parameterIndex -1. The values are copies, usable after the visit ends.
FrontendMacroPanel::RowData FrontendMacroPanel::readRow (int row) const
{
    RowData d;
    Connection c;

    if (! getConnection (row, c))
        return d;

    if (auto* slot = getSlot (c.slot))
    {
        slot->visitEntry (c.serial, [&d] (const MacroControlBroadcaster::MacroControlledParameterData& p)
        {
            d.alive = true;
            d.module = p.getProcessorReference();
            d.parameterIndex = p.getParameterIndex();
            d.parameterName = p.getParameterName();
            d.converter = p.getConverterText();
            d.fullRange = p.getParameterRange();
            d.range = p.getMacroRange();
            d.inverted = p.isInverted();
        });
    }

    return d;
}

void FrontendMacroPanel::removeRow (int row)
{
    const auto d = readRow (row);

    if (! d.alive)
        return;

    for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
    {
        if (auto* slot = getSlot (i); slot != nullptr && slot->hasParameter (d.module.get(), d.parameterIndex))
        {
            slot->removeParameter (d.parameterName, d.module.get(), dispatch::sendNotificationAsync);
            return;
        }
    }
}

// False means an unknown row, no slot, or an update the slot did not accept.
bool FrontendMacroPanel::setRowRange (int row, juce::NormalisableRange<double> newRange)
{
    Connection c;

    if (! getConnection (row, c))
        return false;

    auto* slot = getSlot (c.slot);
    return slot != nullptr && slot->setEntryRange (c.serial, newRange.start, newRange.end);
}

// A dead row gives JUCE's default range, 0 to 1, which looks like a real one and so cannot serve
// as a test for a missing connection.
juce::NormalisableRange<double> FrontendMacroPanel::getRowRange (int row) const
{
    const auto d = readRow (row);
    return d.alive ? d.range : juce::NormalisableRange<double>();
}

// Checks the position in the last built list only: a row whose connection has since been removed
// stays valid until the next count.
bool FrontendMacroPanel::isRowValid (int row) const
{
    SpinReadWriteLock::ScopedRead sl (listLock);
    return juce::isPositiveAndBelow (row, (int) connectionList.size());
}

bool FrontendMacroPanel::isRowInverted (int row) const
{
    const auto d = readRow (row);
    return d.alive && d.inverted;
}

juce::NormalisableRange<double> FrontendMacroPanel::getRowFullRange (int row) const
{
    const auto d = readRow (row);
    return d.alive ? d.fullRange : juce::NormalisableRange<double>();
}

ValueToTextConverter FrontendMacroPanel::getRowConverter (int row) const
{
    const auto d = readRow (row);
    return d.alive ? ValueToTextConverter (d.converter) : ValueToTextConverter();
}

void FrontendMacroPanel::setRowInverted (int row, bool shouldBeInverted)
{
    Connection c;

    if (getConnection (row, c))
        if (auto* slot = getSlot (c.slot))
            slot->setEntryInverted (c.serial, shouldBeInverted);
}

juce::String FrontendMacroPanel::getCellText (int row, int columnId) const
{
    const auto d = readRow (row);

    if (! d.alive)
        return {};

    if (columnId == ParameterColumn)
        return d.parameterName;

    if (columnId == IndexColumn)
    {
        for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
            if (auto* slot = getSlot (i); slot != nullptr && slot->hasParameter (d.module.get(), d.parameterIndex))
                return slot->getMacroName();
    }

    return {};
}

void FrontendMacroPanel::paint (juce::Graphics& g)
{
    TableFloatingTileBase::paint (g);

    if (! areMacrosEnabled())
    {
        g.setFont (getLatoBold (14.0f));
        g.setColour (juce::Colour (0xff682222));
        g.drawText ("Macros are not enabled on the Front Interface", getLocalBounds(), juce::Justification::centred, true);
    }
}

// The arguments are not needed, since updateContent makes the table call getNumRows, which
// rebuilds the whole list. The repaint covers changes that leave the row count equal, such as one
// connection replaced by another.
void FrontendMacroPanel::macroConnectionChanged (int, Processor*, int, bool)
{
    getTable().updateContent();
    repaint();
}

} // namespace vantor
