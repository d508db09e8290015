// The script-drawn look-and-feels: the filter graph and the AHDSR graph
// (ScriptedLookAndFeel.h).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ApiHelpers.h"

namespace vantor::ScriptingObjects
{

namespace
{

juce::var rect (juce::Rectangle<float> r) { return ApiHelpers::getVarRectangle (r); }
juce::var rect (juce::Rectangle<int> r) { return ApiHelpers::getVarRectangle (r.toFloat()); }

void addFilterColours (juce::DynamicObject& obj, juce::Component& c)
{
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", c, FilterGraph::bgColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour1", c, FilterGraph::lineColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour2", c, FilterGraph::fillColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour3", c, FilterGraph::gridColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "textColour", c, FilterGraph::textColour);
}

void addAhdsrColours (juce::DynamicObject& obj, AhdsrGraph& graph)
{
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", graph, AhdsrGraph::bgColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour", graph, AhdsrGraph::fillColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour2", graph, AhdsrGraph::lineColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour3", graph, AhdsrGraph::outlineColour);
    ScriptedLookAndFeel::addParentFloatingTile (graph, obj);
}

} // namespace

//==============================================================================
void ScriptedLookAndFeel::Laf::drawFilterBackground (juce::Graphics& g, FilterGraph& graph)
{
    static const juce::Identifier name ("drawFilterBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, graph);
        obj.setProperty ("area", rect (graph.getLocalBounds()));
        addFilterColours (obj, graph);

        if (o->callWithGraphics (g, name, v, &graph))
            return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterBackground (g, graph);
}

void ScriptedLookAndFeel::Laf::drawFilterPath (juce::Graphics& g, FilterGraph& graph, const juce::Path& path)
{
    static const juce::Identifier name ("drawFilterPath");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, graph);
        obj.setProperty ("area", rect (graph.getLocalBounds()));
        obj.setProperty ("path", pathObjectOf (path));
        obj.setProperty ("pathArea", rect (path.getBounds()));
        addFilterColours (obj, graph);

        if (o->callWithGraphics (g, name, v, &graph))
            return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterPath (g, graph, path);
}

void ScriptedLookAndFeel::Laf::drawFilterGridLines (juce::Graphics& g, FilterGraph& graph, const juce::Path& grid)
{
    static const juce::Identifier name ("drawFilterGridLines");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, graph);
        obj.setProperty ("area", rect (graph.getLocalBounds()));
        obj.setProperty ("grid", pathObjectOf (grid));
        addFilterColours (obj, graph);

        if (o->callWithGraphics (g, name, v, &graph))
            return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterGridLines (g, graph, grid);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph)
{
    static const juce::Identifier name ("drawAhdsrBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, graph);
        obj.setProperty ("enabled", graph.isEnabled());
        obj.setProperty ("area", rect (graph.getBoundsInParent()));
        addAhdsrColours (obj, graph);

        if (o->callWithGraphics (g, name, v, &graph))
            return;
    }

    AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground (g, graph);
}

void ScriptedLookAndFeel::Laf::drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive)
{
    static const juce::Identifier name ("drawAhdsrPath");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, graph);
        obj.setProperty ("enabled", graph.isEnabled());
        obj.setProperty ("isActive", isActive);
        obj.setProperty ("path", pathObjectOf (p));
        obj.setProperty ("currentState", graph.getCurrentState());
        obj.setProperty ("area", rect (p.getBounds()));
        addAhdsrColours (obj, graph);

        if (o->callWithGraphics (g, name, v, &graph))
            return;
    }

    AhdsrGraph::LookAndFeelMethods::drawAhdsrPath (g, graph, p, isActive);
}

void ScriptedLookAndFeel::Laf::drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    static const juce::Identifier name ("drawAhdsrBall");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, graph);
        obj.setProperty ("area", rect (graph.getLocalBounds()));
        obj.setProperty ("position", juce::Array<juce::var> { (double) ballPosition.x, (double) ballPosition.y });
        obj.setProperty ("currentState", graph.getCurrentState());
        obj.setProperty ("enabled", graph.isEnabled());
        addAhdsrColours (obj, graph);

        if (o->callWithGraphics (g, name, v, &graph))
            return;
    }

    AhdsrGraph::LookAndFeelMethods::drawAhdsrBall (g, graph, ballPosition);
}

} // namespace vantor::ScriptingObjects
