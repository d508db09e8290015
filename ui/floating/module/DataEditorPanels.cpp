/*
 * Builds the components that show a module's data: an editor for complex data, a plotter for a
 * modulation and a graph for an envelope. Each panel lists the modules it can show, and its
 * createContentFor casts the connected processor to the type it needs, builds the component and
 * passes ownership to the caller. The plotter and graph panels also pass on their colours, whose
 * defaults come from the constructors. A null result means there is nothing to show.
 */
#include "ui/floating/module/DataEditorPanels.h"

#include "core/tree/ProcessorHelpers.h"
#include "core/tree/modulation/Modulation.h"
#include "frontend/controller/MainController.h"
#include "modules/modulators/LfoModulator.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "ui/floating/module/ModuleIdLists.h"
#include "ui/views/displays/AhdsrGraph.h"
#include "ui/views/displays/Plotter.h"

namespace vantor
{

//==============================================================================
ComplexDataEditorPanel::ComplexDataEditorPanel (FloatingTile* parent, DataType type)
    : PanelWithProcessorConnection (parent),
      dataType (type)
{
}

juce::String ComplexDataEditorPanel::getIndexListName (int dataTypeIndex)
{
    // Kind 5 has no name; the others are the kinds' own.
    if (dataTypeIndex == 5 || dataTypeIndex < 0)
        return {};

    return ostrin::ExternalData::typeName ((DataType) dataTypeIndex);
}

void ComplexDataEditorPanel::listModules (juce::StringArray& moduleIds)
{
    moduleIds.addArray (ModuleIdLists::getIdsOfModulesWithComplexData (getRootModule(), dataType));
}

// The names count from 1 while createContentFor counts from 0: with three objects the list ends in
// 1, 2 and 3, and the last one is index 2. A module that holds no such data adds nothing.
void ComplexDataEditorPanel::listIndexes (juce::StringArray& indexes)
{
    auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (getConnectedProcessor());

    if (holder == nullptr)
        return;

    // Kind 5 gives an empty name here, so its entries are bare numbers.
    const auto name = getIndexListName ((int) dataType);
    const auto n = holder->getNumDataObjects (dataType);

    for (int i = 1; i <= n; ++i)
        indexes.add (name + juce::String (i));
}

std::unique_ptr<juce::Component> ComplexDataEditorPanel::createContentFor (int index)
{
    auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (getConnectedProcessor());

    // The number of objects belongs to the module now connected, so an index that suited another
    // module can be out of range here.
    if (holder == nullptr || ! juce::isPositiveAndBelow (index, holder->getNumDataObjects (dataType)))
        return nullptr;

    auto* data = holder->getComplexBaseType (dataType, index);

    if (data == nullptr)
        return nullptr;

    // Owned from the start: if the editor turns out to be no component, it is deleted when the
    // function returns null.
    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (data->createEditor());

    if (auto* component = dynamic_cast<juce::Component*> (editor.get()))
    {
        // Ownership moves from the EditorBase pointer to the component pointer; keeping both would
        // delete the editor twice.
        editor.release();
        return std::unique_ptr<juce::Component> (component);
    }

    return nullptr;
}

//==============================================================================
PlotterPanel::PlotterPanel (FloatingTile* parent)
    : PanelWithProcessorConnection (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0xFFFFFFFF));
    // The first byte is the alpha: 0x88 is 136 of 255, about 53 % white, and 0x44 about 27 %.
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0x88FFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0x44FFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour3, juce::Colour (0x00FFFFFF));
}

// Names the LFO as the module type, though the panel takes more: listModules looks for
// TimeModulation and createContentFor accepts a connected Modulation.
juce::Identifier PlotterPanel::getModuleTypeId() const
{
    return LfoModulator::getClassType();
}

void PlotterPanel::listModules (juce::StringArray& moduleIds)
{
    ProcessorHelpers::fillModuleList<TimeModulation> (moduleIds, getRootModule());
}

// The index is ignored, as a module has one plot. Without a connected modulation the plotter is
// still returned, with its own colours and font and no source.
std::unique_ptr<juce::Component> PlotterPanel::createContentFor (int)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return nullptr;

    auto plotter = std::make_unique<Plotter> (mc->getGlobalUIUpdater());

    if (auto* modulation = dynamic_cast<Modulation*> (getConnectedProcessor()))
    {
        // The modulation gets a plain pointer only; the plotter itself belongs to whoever takes
        // the returned pointer.
        modulation->setPlotter (plotter.get());

        plotter->setColour (Plotter::backgroundColour, getColour (ColourHolder::bgColour));
        plotter->setColour (Plotter::pathColour, getColour (ColourHolder::itemColour1));
        plotter->setColour (Plotter::pathColour2, getColour (ColourHolder::itemColour2));
        plotter->setColour (0x10, getColour (ColourHolder::itemColour3));
        plotter->setColour (Plotter::textColour, getColour (ColourHolder::textColour));
        plotter->setFont (getFont());
    }

    return plotter;
}

//==============================================================================
AhdsrEnvelope::Panel::Panel (FloatingTile* parent)
    : PanelWithProcessorConnection (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    // White at low alpha: 0x1A is 26 of 255, about 10 %, for the fill; 0x80 is about half for the
    // line; 0x0D is about 5 % for the outline.
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0x1AFFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0x80FFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour3, juce::Colour (0x0DFFFFFF));
}

void AhdsrEnvelope::Panel::listModules (juce::StringArray& moduleIds)
{
    ProcessorHelpers::fillModuleList<AhdsrEnvelope> (moduleIds, getRootModule());
}

std::unique_ptr<juce::Component> AhdsrEnvelope::Panel::createContentFor (int)
{
    auto* envelope = dynamic_cast<AhdsrEnvelope*> (getConnectedProcessor());
    // Null for a missing envelope as well as for a missing buffer, so the one check below covers
    // both.
    auto* buffer = envelope != nullptr ? envelope->getDisplayBuffer() : nullptr;

    if (buffer == nullptr)
        return nullptr;

    auto graph = std::make_unique<AhdsrGraph>();
    // The graph is connected to the envelope's display buffer, not to the envelope itself.
    graph->setComplexDataUIBase (buffer);
    graph->repaint();

    const auto bg = getColour (ColourHolder::bgColour);
    graph->setColour (AhdsrGraph::bgColour, bg);
    graph->setColour (AhdsrGraph::fillColour, getColour (ColourHolder::itemColour1));
    graph->setColour (AhdsrGraph::lineColour, getColour (ColourHolder::itemColour2));
    graph->setColour (AhdsrGraph::outlineColour, getColour (ColourHolder::itemColour3));
    // JUCE doesn't draw what lies behind an opaque component, so only a background with full alpha
    // may claim it; at 0xfe the parent must still be painted first.
    graph->setOpaque (bg.getAlpha() == 0xff);

    // Decided once, when the graph is made: it gets a Laf of its own only if the main controller
    // holds a ScriptedLookAndFeel at that moment. Otherwise no special look and feel is set here.
    if (auto* mc = getMainController())
        if (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (mc->getScriptLookAndFeel().get()) != nullptr)
            graph->setSpecialLookAndFeel (new ScriptingObjects::ScriptedLookAndFeel::Laf (mc), true);

    return graph;
}

} // namespace vantor
