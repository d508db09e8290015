/*
 * Shows the filter curve of the connected module and chooses by the module's class how to follow
 * it. createContentFor builds the graph and sets up one of three ways: a timer polls a
 * FilterEffect, change messages drive a CurveEq through Updater and refreshEqualiser, and another
 * holder of filter data hands its data object to the graph. ShowLines and GainRange live in fields
 * of the panel that go back to their defaults with each new graph, so a load applies them after
 * the base class has built the content.
 */
#include "ui/floating/module/FilterDisplayPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/ProcessorHelpers.h"
#include "modules/effects/filters/CurveEq.h"
#include "modules/effects/filters/FilterEffect.h"
#include "modules/effects/filters/PolyFilterEffect.h"

namespace vantor
{

namespace
{
constexpr double minGainRange = 1.0;
constexpr double maxGainRange = 200.0;
} // namespace

FilterGraph::Panel::Updater::Updater (Panel& owner, Processor* p)
    : OtherListener (p, 4),
      panel (owner)
{
}

// An Updater is made for every kind of module, but refreshEqualiser returns at once unless the
// module is a CurveEq, so messages from a filter effect change nothing here.
void FilterGraph::Panel::Updater::otherChange (Processor*)
{
    panel.refreshEqualiser();
}

//==============================================================================

FilterGraph::Panel::Panel (FloatingTile* parent)
    : PanelWithProcessorConnection (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xFF333333));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0xFFFFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xFFFFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0x80FFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour3, juce::Colour (0x33FFFFFF));
}

FilterGraph::Panel::~Panel()
{
    // Ends both sources of refreshes, messages and timer, while the members they use still exist.
    updater.reset();
    stopTimer();
}

juce::var FilterGraph::Panel::getDefaultProperty (int index) const
{
    switch (index)
    {
        case ShowLines: return false;
        case GainRange: return 24.0;
        default:        return PanelWithProcessorConnection::getDefaultProperty (index);
    }
}

juce::Identifier FilterGraph::Panel::getDefaultablePropertyId (int index) const
{
    switch (index)
    {
        case ShowLines: return "ShowLines";
        case GainRange: return "GainRange";
        default:        return PanelWithProcessorConnection::getDefaultablePropertyId (index);
    }
}

juce::var FilterGraph::Panel::toDynamicObject() const
{
    auto object = PanelWithProcessorConnection::toDynamicObject();

    // The fields describe a graph only once createContentFor has set them for one, so without a
    // graph neither is written.
    if (getGraph() != nullptr)
    {
        storePropertyInObject (object, GainRange, gainRange, getDefaultProperty (GainRange));
        storePropertyInObject (object, ShowLines, showLines, getDefaultProperty (ShowLines));
    }

    return object;
}

void FilterGraph::Panel::fromDynamicObject (const juce::var& object)
{
    // Builds the content, which resets both fields; values read before this call would be lost.
    PanelWithProcessorConnection::fromDynamicObject (object);

    if (auto* graph = getGraph())
    {
        showLines = ValueTreeReader::toInt (getPropertyFromObject (object, ShowLines), 0, 1, 0) != 0;
        gainRange = ValueTreeReader::toDouble (getPropertyFromObject (object, GainRange), minGainRange, maxGainRange, 24.0);
        graph->setGainRange ((float) gainRange);
        graph->setShowLines (showLines);
    }
}

void FilterGraph::Panel::listModules (juce::StringArray& moduleIds)
{
    ProcessorHelpers::fillModuleList<CurveEq> (moduleIds, getRootModule());
    ProcessorHelpers::fillModuleList<FilterEffect> (moduleIds, getRootModule());
}

std::unique_ptr<juce::Component> FilterGraph::Panel::createContentFor (int index)
{
    auto* module = getConnectedProcessor();

    if (module == nullptr)
        return nullptr;

    // Drops the listener on the previous module before the new graph is made; the one for the new
    // module follows at the end.
    updater.reset();

    // A new graph starts without lines and at its default range; the fields
    // follow it, so that a layout saved now reads back to what it shows (a
    // layout being read sets both afterwards).
    showLines = false;
    gainRange = 24.0;

    auto graph = std::make_unique<FilterGraph> (1);
    graph->setShowLines (false);
    graph->setColour (FilterGraph::bgColour, getColour (ColourHolder::bgColour));
    graph->setColour (FilterGraph::lineColour, getColour (ColourHolder::itemColour1));
    graph->setColour (FilterGraph::fillColour, getColour (ColourHolder::itemColour2));
    graph->setColour (FilterGraph::gridColour, getColour (ColourHolder::itemColour3));
    graph->setColour (FilterGraph::textColour, getColour (ColourHolder::textColour));
    graph->setOpaque (graph->findColour (FilterGraph::bgColour).getAlpha() == 0xff);

    if (dynamic_cast<FilterEffect*> (module) != nullptr)
    {
        // Forgets the last poll, so that the first tick sees a difference and fills the new graph.
        // Without this, a graph rebuilt for a filter that has not moved would get no coefficients.
        lastCoefficients = {};
        graph->addFilter (0);
        startTimer (pollInterval);
    }
    else if (auto* eq = dynamic_cast<CurveEq*> (module))
    {
        stopTimer();
        // Takes the graph as an argument because getGraph() does not return it yet: it becomes the
        // content only after this method has returned it.
        rebuildEqualiserBands (*graph);
        juce::ignoreUnused (eq);
    }
    else if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (module))
    {
        stopTimer();

        // With two filter objects the indexes 0 and 1 pass; -1 or 2 leaves the graph without data.
        if (juce::isPositiveAndBelow (index, holder->getNumDataObjects (ostrin::ExternalData::DataType::Filter)))
            if (auto* data = holder->getFilterData (index))
                graph->setComplexDataUIBase (data);
    }

    updater = std::make_unique<Updater> (*this, module);
    return graph;
}

void FilterGraph::Panel::rebuildEqualiserBands (FilterGraph& graph)
{
    auto* eq = dynamic_cast<CurveEq*> (getConnectedProcessor());

    if (eq == nullptr)
        return;

    ++numBandRebuilds;
    graph.removeAllBands();

    const auto rate = eq->getSampleRate();

    for (int i = 0; i < eq->getNumFilterBands(); ++i)
    {
        // After removeAllBands the band added here has index i, the same as in the equaliser, and
        // the two calls below rely on that. The type is Peak for every band; the equaliser's
        // coefficients are then set on it.
        graph.addEqBand (CurveEq::Peak);
        graph.setCoefficients (i, rate, eq->getBandCoefficients (i));
        graph.setBandEnabled (i, eq->isBandEnabled (i));
    }

    graph.repaint();
}

void FilterGraph::Panel::refreshEqualiser()
{
    auto* graph = getGraph();
    auto* eq = dynamic_cast<CurveEq*> (getConnectedProcessor());

    if (graph == nullptr || eq == nullptr)
        return;

    // Band indexes match only while the counts do: going from 3 to 4 bands rebuilds them all,
    // while a moved band among 4 is updated in place.
    if (eq->getNumFilterBands() != graph->getNumBands())
    {
        rebuildEqualiserBands (*graph);
        return;
    }

    const auto rate = eq->getSampleRate();

    for (int i = 0; i < graph->getNumBands(); ++i)
    {
        graph->setBandEnabled (i, eq->isBandEnabled (i));
        graph->setCoefficients (i, rate, eq->getBandCoefficients (i));
    }
}

void FilterGraph::Panel::timerCallback()
{
    auto* module = getConnectedProcessor();
    auto* filter = dynamic_cast<FilterEffect*> (module);
    auto* graph = getGraph();

    // The timer may still run after the connection has gone or before the graph is the content;
    // such a tick does nothing.
    if (filter == nullptr || graph == nullptr)
        return;

    // Set before the comparison below, so a bypass switched while the coefficients rest still
    // reaches the graph.
    graph->setBypassed (module->isBypassed());

    const auto c = filter->getCurrentCoefficients();
    LastCoefficients now;
    // The target holds five floats, so the source array must not grow beyond five without
    // LastCoefficients growing too.
    std::copy (std::begin (c.coefficients), std::end (c.coefficients), now.values.begin());
    now.index = c.numStages;

    if (now.values == lastCoefficients.values && now.index == lastCoefficients.index)
        return;

    lastCoefficients = now;
    graph->setCoefficients (0, module->getSampleRate(), c);
}

} // namespace vantor
