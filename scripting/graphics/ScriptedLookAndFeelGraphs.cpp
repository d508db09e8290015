// The script-drawn look-and-feels: the filter graph, the AHDSR graph and the
// wavetable waterfall (ScriptedLookAndFeel.h).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ApiHelpers.h"
#include "ui/floating/module/PanelWithProcessorConnection.h"

namespace vantor::ScriptingObjects
{

namespace
{

// Two overloads, since component bounds are whole numbers and path bounds are floats; a script
// receives the same kind of rectangle from both.
juce::var rect (juce::Rectangle<float> r) { return ApiHelpers::getVarRectangle (r); }
juce::var rect (juce::Rectangle<int> r) { return ApiHelpers::getVarRectangle (r.toFloat()); }

// The keys do not mean the same in all graphs: here itemColour1 is the line and itemColour2 the
// fill, whereas the AHDSR graph gives the fill as itemColour and the line as itemColour2. Scripts
// read these names, so swapping a pair changes how they look.
void addFilterColours (juce::DynamicObject& obj, juce::Component& c)
{
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", c, FilterGraph::bgColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour1", c, FilterGraph::lineColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour2", c, FilterGraph::fillColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour3", c, FilterGraph::gridColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "textColour", c, FilterGraph::textColour);
}

// Also adds the floating tile, so the AHDSR callbacks need no call of their own for it; the
// wavetable callbacks make that call themselves.
void addAhdsrColours (juce::DynamicObject& obj, AhdsrGraph& graph)
{
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", graph, AhdsrGraph::bgColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour", graph, AhdsrGraph::fillColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour2", graph, AhdsrGraph::lineColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour3", graph, AhdsrGraph::outlineColour);
    ScriptedLookAndFeel::addParentFloatingTile (graph, obj);
}

// There is no second outline or grid colour here: the waterfall has four ids, with the line under
// itemColour and the outline under itemColour2.
void addWaterfallColours (juce::DynamicObject& obj, WaterfallComponent& wf)
{
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", wf, WaterfallComponent::bgColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour", wf, WaterfallComponent::lineColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour2", wf, WaterfallComponent::outlineColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "textColour", wf, WaterfallComponent::textColour);
}

} // namespace

//==============================================================================
bool ScriptedLookAndFeel::Laf::addProcessorIdToObject (juce::DynamicObject& object, juce::Component& component)
{
    // Walks up from the component's parent.
    auto* panel = component.findParentComponentOfClass<PanelWithProcessorConnection>();

    // On false no property has been written. The callers in this file ignore the result, so a
    // script finds processorId missing rather than empty.
    if (panel == nullptr)
        return false;

    // A panel that shows no module gives none.
    auto* module = panel->getConnectedProcessor();

    if (module == nullptr)
        return false;

    object.setProperty ("processorId", module->getId());
    return true;
}

// The slots of this file share one course: fetch the script's object, build an argument object,
// let the script draw, and return if it did. With no object, no registered function or a call that
// answers false, control falls through to the engine's drawing, so the slot does not stay blank.
void ScriptedLookAndFeel::Laf::drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wf, bool isEmpty)
{
    // Static, so the name is looked up in JUCE's string pool once and not on each repaint. The
    // text is the name under which a script registers its function.
    static const juce::Identifier name ("drawWavetableBackground");

    // The pointer declared in the condition stays in scope for the whole block, so the same object
    // is checked, filled for and called.
    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        // The var owns the new object by reference count; obj is just a view into it and is valid
        // as long as v is.
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, wf);
        obj.setProperty ("area", rect (wf.getLocalBounds()));
        obj.setProperty ("isEmpty", isEmpty);
        addProcessorIdToObject (obj, wf);
        addParentFloatingTile (wf, obj);
        addWaterfallColours (obj, wf);

        // The component goes along with the call. The result decides between returning here and
        // the engine's version below, so the two are not drawn over each other.
        if (o->callWithGraphics (g, name, v, &wf))
            return;
    }

    WaterfallComponent::LookAndFeelMethods::drawWavetableBackground (g, wf, isEmpty);
}

void ScriptedLookAndFeel::Laf::drawWavetablePath (juce::Graphics& g, WaterfallComponent& wf, const juce::Path& p, int tableIndex,
                                                   bool isStereo, int currentTableIndex, int numTables)
{
    static const juce::Identifier name ("drawWavetablePath");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, wf);
        // The area is the bounds of this one curve, while the background callback gets the whole
        // component.
        obj.setProperty ("area", rect (p.getBounds()));
        // The script gets a path object with its own copy of the curve, so changing it does not
        // touch the waterfall's path.
        obj.setProperty ("path", pathObjectOf (p));
        obj.setProperty ("tableIndex", tableIndex);
        obj.setProperty ("isStereo", isStereo);
        // Passed next to tableIndex so that a script can pick out the current table by comparing
        // the two, for example to draw it brighter.
        obj.setProperty ("currentTableIndex", currentTableIndex);
        obj.setProperty ("numTables", numTables);
        addProcessorIdToObject (obj, wf);
        addParentFloatingTile (wf, obj);
        addWaterfallColours (obj, wf);

        if (o->callWithGraphics (g, name, v, &wf))
            return;
    }

    WaterfallComponent::LookAndFeelMethods::drawWavetablePath (g, wf, p, tableIndex, isStereo, currentTableIndex, numTables);
}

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

// Gives two rectangles: area is the whole graph and pathArea the bounds of the curve, so a script
// can place the curve without measuring it.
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

// The grid arrives as one path under "grid", not "path", and without bounds of its own; the area
// is that of the graph.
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
        // Two flags that are easily confused: enabled is the state of the component, isActive is
        // passed in by the caller for this path.
        obj.setProperty ("isActive", isActive);
        obj.setProperty ("path", pathObjectOf (p));
        obj.setProperty ("currentState", graph.getCurrentState());
        // The bounds of this path, not of the graph. A straight horizontal or vertical piece gives
        // an area with no height or width, which a script should expect.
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
        // A point travels as an array of two numbers, x first: (12.5, 40) arrives as [12.5, 40.0].
        // It is relative to the same origin as the local bounds in "area".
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
