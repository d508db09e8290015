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

    using Mapping = MidiControllerAutomationHandler::AutomationData;
}

MidiLearnPanel::MidiLearnPanel (FloatingTile* parent)
    : TableFloatingTileBase (parent),
      handler (handlerOf (getMainController()))
{
    if (handler != nullptr)
        handler->addChangeListener (this);

    setName ("MIDI Control List");
    initialiseTable();
}

MidiLearnPanel::~MidiLearnPanel()
{
    if (handler != nullptr)
        handler->removeChangeListener (this);

    getTable().setModel (nullptr);
}

int MidiLearnPanel::getNumRows()
{
    numRows = handler != nullptr ? handler->getNumMappings() : 0;
    return numRows;
}

void MidiLearnPanel::removeRow (int row)
{
    if (handler == nullptr)
        return;

    const auto m = handler->getMappingAt (row);

    if (m.active)
        handler->removeMapping (m.processor.get(), m.attribute, juce::sendNotification);
}

bool MidiLearnPanel::setRowRange (int row, juce::NormalisableRange<double> newRange)
{
    return handler != nullptr && handler->setMappingRange (row, std::move (newRange));
}

juce::NormalisableRange<double> MidiLearnPanel::getRowRange (int row) const
{
    const auto m = handler != nullptr ? handler->getMappingAt (row) : Mapping();
    return m.active ? m.range : juce::NormalisableRange<double>();
}

bool MidiLearnPanel::isRowValid (int row) const
{
    return handler != nullptr && handler->getMappingAt (row).active;
}

bool MidiLearnPanel::isRowInverted (int row) const
{
    const auto m = handler != nullptr ? handler->getMappingAt (row) : Mapping();
    return m.active && m.inverted;
}

juce::NormalisableRange<double> MidiLearnPanel::getRowFullRange (int row) const
{
    const auto m = handler != nullptr ? handler->getMappingAt (row) : Mapping();
    return m.active ? m.completeRange : juce::NormalisableRange<double>();
}

ValueToTextConverter MidiLearnPanel::getRowConverter (int row) const
{
    const auto m = handler != nullptr ? handler->getMappingAt (row) : Mapping();
    return m.active ? ValueToTextConverter (m.converter) : ValueToTextConverter();
}

void MidiLearnPanel::setRowInverted (int row, bool shouldBeInverted)
{
    if (isRowValid (row))
        handler->setMappingInverted (row, shouldBeInverted);
}

juce::String MidiLearnPanel::getCellText (int row, int columnId) const
{
    if (handler == nullptr)
        return {};

    const auto m = handler->getMappingAt (row);
    auto* module = m.processor.get();

    if (module == nullptr)
        return {};

    switch (columnId)
    {
        case IndexColumn:     return juce::String (m.controllerNumber);
        case ParameterColumn: return Processor::getAttributeDisplayName (module, m.attribute);
        default:              return {};
    }
}

void MidiLearnPanel::changeListenerCallback (SafeChangeBroadcaster*)
{
    getTable().updateContent();
    repaint();
}

} // namespace vantor
