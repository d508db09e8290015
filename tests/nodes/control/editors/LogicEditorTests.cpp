// The editors of the smoother, intensity, bipolar, min/max, logic-operator,
// fader and MIDI-logic nodes inside their node component, made through the
// factories the control library installs, and the node logic they show:
// the MIDI logic's values per mode and the timer's value modes.

#include "nodes/control/editors/LogicEditors.h"
#include "nodes/control/TimerNode.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace nodalis::test
{
namespace
{

std::unique_ptr<juce::Component> editorOf (NodeBase* n)
{
    return std::unique_ptr<juce::Component> (dynamic_cast<WrapperNode&> (*n).createExtraComponent());
}

// A network of one node of each editor's type.
RoutingNetwork editorNodes()
{
    return RoutingNetwork ({ node ("smoother", "control.smoothed_parameter"), node ("intensity", "control.intensity"),
                             node ("bipolar", "control.bipolar"), node ("minmax", "control.minmax"),
                             node ("logic", "control.logic_op"), node ("fader", "control.xfader"), node ("midi", "control.midi"),
                             node ("pma", "control.pma") });
}

void setColour (NodeBase* n, juce::uint32 argb)
{
    n->getValueTree().setProperty (ids::NodeColour, (juce::int64) argb, nullptr);
}

// The drawn line segments of the path (the empty sub-paths draw none).
std::vector<juce::Line<float>> segmentsOf (const juce::Path& p)
{
    std::vector<juce::Line<float>> lines;
    juce::Point<float> last;

    for (juce::Path::Iterator i (p); i.next();)
    {
        if (i.elementType == juce::Path::Iterator::lineTo)
            lines.push_back ({ last, { i.x1, i.y1 } });

        if (i.elementType == juce::Path::Iterator::startNewSubPath || i.elementType == juce::Path::Iterator::lineTo)
            last = { i.x1, i.y1 };
    }

    return lines;
}

} // namespace

//==============================================================================
TEST (LogicEditors, EachNodeTypeInstallsItsEditorAtItsSize)
{
    auto net = editorNodes();

    struct Case
    {
        const char* node;
        int width, height;
        std::function<bool (juce::Component*)> isExpected;
    };

    const Case cases[] = {
        { "smoother", 200, 58, [] (juce::Component* c) { return dynamic_cast<smoothers::dynamic_base::editor*> (c) != nullptr; } },
        { "intensity", 256, 256, [] (juce::Component* c) { return dynamic_cast<control::intensity_editor*> (c) != nullptr; } },
        { "bipolar", 256, 256, [] (juce::Component* c) { return dynamic_cast<control::bipolar_editor*> (c) != nullptr; } },
        { "minmax", 256, 128, [] (juce::Component* c) { return dynamic_cast<control::minmax_editor*> (c) != nullptr; } },
        { "logic", 256, 60, [] (juce::Component* c) { return dynamic_cast<control::logic_op_editor*> (c) != nullptr; } },
        { "fader", 256, 184, [] (juce::Component* c) { return dynamic_cast<faders::dynamic::editor*> (c) != nullptr; } },
        { "midi", 256, 58, [] (juce::Component* c) { return dynamic_cast<midi_logic::dynamic::editor*> (c) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        auto editor = editorOf (net[c.node]);
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (c.isExpected (editor.get()));
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);

        // Each editor found its node's data object.
        if (auto* e = dynamic_cast<NodalisExtraComponent<smoothers::dynamic_base>*> (editor.get()))
            EXPECT_NE (e->getObject(), nullptr);
        if (auto* e = dynamic_cast<control::intensity_editor*> (editor.get()))
            EXPECT_NE (e->getObject(), nullptr);
        if (auto* e = dynamic_cast<control::minmax_editor*> (editor.get()))
            EXPECT_NE (e->getObject(), nullptr);
        if (auto* e = dynamic_cast<midi_logic::dynamic::editor*> (editor.get()))
            EXPECT_NE (e->getObject(), nullptr);
    }

    // The fader editor's own timer is stopped, its graph's runs; the mode
    // boxes list their families' modes.
    auto fader = editorOf (net["fader"]);
    auto& f = dynamic_cast<faders::dynamic::editor&> (*fader);
    EXPECT_FALSE (f.isTimerRunning());
    EXPECT_TRUE (f.getGraph().isTimerRunning());
    EXPECT_EQ (f.getModeBox().getNumItems(), 9);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (f.getModeBox().getText(), "Linear");
    EXPECT_NE (f.getOutputEditor(), nullptr);

    auto midi = editorOf (net["midi"]);
    EXPECT_EQ (dynamic_cast<midi_logic::dynamic::editor&> (*midi).getModeBox().getItemText (4), "Random");

    // A node type of the family without an editor of this kind keeps its own.
    EXPECT_EQ (dynamic_cast<control::minmax_editor*> (editorOf (net["pma"]).get()), nullptr);
}

TEST (LogicEditors, TheSmootherDotLightsOnTheTickAfterAMoveAndDimsOnTheNextQuietTick)
{
    smoothers::dynamic<1> s;
    s.prepare ({ 44100.0, 512, 1, nullptr });
    s.setSmoothingTime (100.0);

    smoothers::dynamic_base::editor editor (nullptr, &s, nullptr);
    EXPECT_EQ (editor.getDotColour().getARGB(), 0xff808080);

    s.set (1.0);
    s.advance();
    s.advance();
    editor.timerCallback();
    EXPECT_EQ (editor.getDotColour().getARGB(), 0xff90ffb1);

    editor.timerCallback();
    EXPECT_EQ (editor.getDotColour().getARGB(), 0xff808080) << "no step since the last tick";

    // The dot: right below the mode box, (w - s + 5, b + 10 + 5, s - 10, r - 10).
    EXPECT_EQ (editor.getDotArea(), juce::Rectangle<float> (181.0f, 39.0f, 14.0f, 14.0f));
    EXPECT_EQ (editor.getModeBox().getBounds(), juce::Rectangle<int> (0, 0, 200, 24));
}

TEST (LogicEditors, TheIntensityPathsFollowIntensityAndInput)
{
    struct Case
    {
        double intensity, value;
        bool fullOnEdges, valueVertical;
        juce::Point<float> valueEnd;
    };

    const Case cases[] = {
        { 0.0, 0.5, true, false, { 0.5f, 0.0f } },   // only the left and the top edge
        { 0.5, 0.0, false, true, { 0.0f, 0.5f } },   // a vertical value segment
        { 0.5, 0.5, false, false, { 0.5f, 0.25f } }, // (v, (1 - v) i)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.intensity) + ", " + juce::String (c.value));
        juce::Path full, value;
        control::intensity_editor::createPaths (c.intensity, c.value, full, value);

        EXPECT_EQ (full.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f)) << "the unit square";

        // Every drawn segment on the left (x = 0) or the top (y = 0) edge.
        bool onEdges = true;
        for (auto seg : segmentsOf (full))
            onEdges = onEdges && ((seg.getStartX() == 0.0f && seg.getEndX() == 0.0f) || (seg.getStartY() == 0.0f && seg.getEndY() == 0.0f));
        EXPECT_EQ (onEdges, c.fullOnEdges);

        bool vertical = true;
        for (auto seg : segmentsOf (value))
            vertical = vertical && seg.getStartX() == 0.0f && seg.getEndX() == 0.0f;
        EXPECT_EQ (vertical, c.valueVertical);

        EXPECT_EQ (value.getCurrentPosition(), c.valueEnd);
    }

    // The editor polls the record and maps its square plot onto the node.
    auto net = editorNodes();
    auto editor = editorOf (net["intensity"]);
    auto& e = dynamic_cast<control::intensity_editor&> (*editor);
    EXPECT_EQ (e.getPlotArea(), juce::Rectangle<float> (24.0f, 10.0f, 208.0f, 208.0f));
    EXPECT_EQ (e.getDragHandle().getBounds(), juce::Rectangle<int> (0, 228, 256, 28));

    net.setValue ("intensity", "Intensity", 0.0);
    net.setValue ("intensity", "Value", 0.25);
    e.timerCallback();
    EXPECT_EQ (e.getValuePath().getCurrentPosition(), juce::Point<float> (0.25f, 0.0f));
}

TEST (LogicEditors, TheMinMaxEditorPlotsItsRangeAndLoadsPresets)
{
    // No curve for a range whose start is its end or a zero width.
    juce::Path full, value;
    control::minmax_editor::createPaths (ParameterRange (0.3, 0.3), 0.5, 200, full, value);
    EXPECT_TRUE (full.isEmpty());
    control::minmax_editor::createPaths (ParameterRange (0.0, 1.0), 0.5, 0, full, value);
    EXPECT_TRUE (full.isEmpty());

    // A curve through the range's outputs; the value path stops below the
    // input, and reaches the end only for an input of exactly 1.
    control::minmax_editor::createPaths (ParameterRange (0.0, 10.0), 0.5, 200, full, value);
    EXPECT_EQ (full.getBounds(), juce::Rectangle<float> (0.0f, -10.0f, 1.0f, 10.0f));
    EXPECT_LT (value.getCurrentPosition().x, 0.5f);
    EXPECT_GE (value.getCurrentPosition().x, 0.485f);
    control::minmax_editor::createPaths (ParameterRange (0.0, 10.0), 1.0, 200, full, value);
    EXPECT_EQ (value.getCurrentPosition(), juce::Point<float> (1.0f, -10.0f));

    auto net = editorNodes();
    auto* n = net["minmax"];
    auto editor = editorOf (n);
    auto& e = dynamic_cast<control::minmax_editor&> (*editor);

    EXPECT_EQ (control::minmax_editor::getRangeText (e.getShownRange()), "[0 - 1]");
    EXPECT_FALSE (e.isRangeTextAtTop()) << "a skew of exactly 1 puts the text at the bottom";
    EXPECT_EQ (e.getPlotArea(), juce::Rectangle<float> (0.0f, 0.0f, 256.0f, 90.0f));
    EXPECT_EQ (e.getDragHandle().getBounds(), juce::Rectangle<int> (228, 100, 28, 28));
    EXPECT_EQ (e.getPresetBox().getBounds(), juce::Rectangle<int> (0, 100, 218, 28));
    EXPECT_EQ (e.getCurveColour().getARGB(), 0u) << "outside a node component";

    // Every named preset is listed under its index + 1.
    ASSERT_GT (e.getPresets().getNumPresets(), 0);
    EXPECT_EQ (e.getPresetBox().getNumItems(), e.getPresets().getNumPresets());
    EXPECT_EQ (e.getPresetBox().getItemId (0), e.getPresets().getPresets()[0].index + 1);

    // "Osc Freq": 20 ... 20000 with its skew, not inverted.
    e.getPresetBox().setText ("Osc Freq", juce::sendNotificationSync);
    EXPECT_EQ (n->getParameterFromName ("Minimum")->getValue(), 20.0);
    EXPECT_EQ (n->getParameterFromName ("Maximum")->getValue(), 20000.0);
    EXPECT_NE (n->getParameterFromName ("Skew")->getValue(), 1.0);
    EXPECT_EQ (n->getParameterFromName ("Polarity")->getValue(), 0.0);
    e.timerCallback();
    EXPECT_TRUE (e.isRangeTextAtTop()) << "the preset's skew is below 1";
    EXPECT_EQ (control::minmax_editor::getRangeText (e.getShownRange()), "[20 - 20000]");
    EXPECT_FALSE (e.getFullPath().isEmpty());

    // The inverted preset puts the range end into "Minimum".
    e.getPresetBox().setText ("Inverted 0-1", juce::sendNotificationSync);
    EXPECT_EQ (n->getParameterFromName ("Minimum")->getValue(), 1.0);
    EXPECT_EQ (n->getParameterFromName ("Maximum")->getValue(), 0.0);
    EXPECT_EQ (n->getParameterFromName ("Polarity")->getValue(), 1.0);

    // A node with fewer parameters gets only those it has: pma's three
    // ("Value", "Multiply", "Add") take the start, the end and nothing more.
    RangePresets::Preset p;
    p.range = ParameterRange (-0.5, 0.5, 0.0, 1.0);
    auto* pma = net["pma"];
    control::minmax_editor::applyPreset (*pma, p);
    EXPECT_EQ (pma->getNumParameters(), 3);
    EXPECT_EQ (pma->getParameterFromName ("Multiply")->getValue(), -0.5);
    EXPECT_EQ (pma->getParameterFromName ("Add")->getValue(), 0.5);
    EXPECT_EQ (pma->getParameterFromName ("Value")->getValue(), 0.0) << "the first parameter is the input";

    // Inside a node component the curve takes its colour (white for none).
    NodeComponent nc (n);
    nc.addAndMakeVisible (e);
    EXPECT_EQ (e.getCurveColour().getARGB(), 0xffffffffu);
    setColour (n, 0xff3366ff);
    EXPECT_EQ (e.getCurveColour().getARGB(), 0xff3366ffu);
    nc.removeChildComponent (&e);
}

// Records hold any finite double (a range of +-1e300, a modulated input of
// 1e300): the plotted paths stay finite, so the fit into the plot and the
// drawing get real coordinates, and the editor still paints.
TEST (LogicEditors, ThePlotPathsStayFiniteForValuesBeyondTheFloatRange)
{
    const auto finite = [] (const juce::Path& p)
    {
        const auto b = p.getBounds();
        return std::isfinite (b.getX()) && std::isfinite (b.getY()) && std::isfinite (b.getWidth())
               && std::isfinite (b.getHeight());
    };

    struct Case
    {
        const char* name;
        std::function<void (juce::Path&, juce::Path&)> build;
    };

    const Case cases[] = {
        { "min/max -1e300 ... 1e300", [] (juce::Path& f, juce::Path& v)
          { control::minmax_editor::createPaths (ParameterRange (-1e300, 1e300), 0.5, 200, f, v); } },
        { "min/max 0 ... 1e300, skew 0.3", [] (juce::Path& f, juce::Path& v)
          { control::minmax_editor::createPaths (ParameterRange (0.0, 1e300, 0.0, 0.3), 1.0, 200, f, v); } },
        { "intensity input 1e300", [] (juce::Path& f, juce::Path& v)
          { control::intensity_editor::createPaths (1.0, 1e300, f, v); } },
        { "intensity input -1e300", [] (juce::Path& f, juce::Path& v)
          { control::intensity_editor::createPaths (0.5, -1e300, f, v); } },
        { "bipolar scale 1e300", [] (juce::Path& f, juce::Path& v)
          { control::bipolar_editor::createPaths (1.0, 1e300, 1.0, f, v); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Path full, value;
        c.build (full, value);
        EXPECT_FALSE (full.isEmpty());
        EXPECT_TRUE (finite (full));
        EXPECT_TRUE (finite (value));
    }

    // The min/max editor paints a range it got from its record.
    struct Record : control::pimpl::combined_parameter_base<control::multilogic::minmax>
    {
        control::multilogic::minmax getUIData() const override { return data; }
        control::multilogic::minmax data;
    } record;

    record.data.setParameter<1> (-1e300);
    record.data.setParameter<2> (1e300);
    record.data.setParameter<0> (0.5);

    control::minmax_editor e (nullptr, &record, nullptr);
    e.timerCallback();
    EXPECT_TRUE (finite (e.getFullPath()));
    EXPECT_TRUE (finite (e.getValuePath()));
    juce::Image im (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (im);
    e.paintEntireComponent (g, false);
}

TEST (LogicEditors, TheLogicOperatorShowsItsInputsOperatorAndResult)
{
    using L = control::multilogic::logic_op;

    struct Case
    {
        int op;
        const char* text;
        int left, right;
        double result;
    };

    const Case cases[] = {
        { L::AND, "AND", L::On, L::On, 1.0 },  { L::AND, "AND", L::On, L::Off, 0.0 }, { L::OR, "OR", L::Off, L::On, 1.0 },
        { L::XOR, "XOR", L::On, L::On, 0.0 },  { L::XOR, "XOR", L::NeverSet, L::On, 1.0 }, { 3, "", L::On, L::On, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.op) + " " + c.text);
        EXPECT_EQ (control::logic_op_editor::getOperatorText (c.op), c.text);
        EXPECT_EQ (control::logic_op_editor::getResult (c.left, c.right, c.op), c.result);
    }

    auto net = editorNodes();
    auto editor = editorOf (net["logic"]);
    auto& e = dynamic_cast<control::logic_op_editor&> (*editor);

    // t = 85: the handle centred in the last third, circles as laid out.
    EXPECT_EQ (e.getDragHandle().getBounds(), juce::Rectangle<int> (185, 16, 56, 28));
    const auto circles = e.getCircles();
    EXPECT_EQ (circles[0], juce::Rectangle<float> (34.5f, 22.0f, 16.0f, 16.0f));
    EXPECT_EQ (circles[1], juce::Rectangle<float> (119.5f, 22.0f, 16.0f, 16.0f));
    EXPECT_EQ (circles[2], juce::Rectangle<float> (219.0f, 22.0f, 16.0f, 16.0f));

    net.setValue ("logic", "Operator", 2.0);
    net.setValue ("logic", "Left", 1.0);
    net.setValue ("logic", "Right", 0.0);
    e.timerCallback();
    EXPECT_EQ (e.getShownOperator(), L::XOR);
    EXPECT_EQ (e.getShownLeft(), L::On);
    EXPECT_EQ (e.getShownRight(), L::Off);

    // The output dot is drawn: the output circle's centre is lit.
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (image);
        e.paint (g);
    }
    EXPECT_GT (image.getPixelAt ((int) circles[2].getCentreX(), (int) circles[2].getCentreY()).getAlpha(), 0xc0);
    EXPECT_EQ (image.getPixelAt ((int) circles[1].getCentreX(), (int) circles[1].getCentreY()).getARGB(), 0xff262626u)
        << "an input that is off has no dot";
}

TEST (LogicEditors, TheFaderGraphDrawsAtMostEightCurvesWithTheirHues)
{
    auto net = editorNodes();
    auto* n = net["fader"];
    auto editor = editorOf (n);
    auto& e = dynamic_cast<faders::dynamic::editor&> (*editor);
    auto& graph = e.getGraph();

    EXPECT_EQ (e.getModeBox().getBounds(), juce::Rectangle<int> (0, 0, 256, 24));
    EXPECT_EQ (graph.getBounds(), juce::Rectangle<int> (0, 34, 256, 70));
    EXPECT_EQ (e.getOutputEditor()->getBounds(), juce::Rectangle<int> (0, 104, 256, 80));

    for (int numOutputs : { 3, 10 })
    {
        SCOPED_TRACE (numOutputs);
        dynamic_cast<faders::dynamic::editor::FaderNode*> (graph.getObject())->getParameter().setNumOutputs (numOutputs);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_EQ (dynamic_cast<faders::dynamic::editor::FaderNode*> (graph.getObject())->getParameter().getNumOutputs(), numOutputs);
        EXPECT_EQ (graph.getNumPaths(), juce::jmin (numOutputs, 8));

        // Fitted: left at 2, the tallest bottom at h + 2.
        for (int i = 0; i < graph.getNumPaths(); ++i)
        {
            const auto b = graph.getPath (i).getBounds();
            EXPECT_NEAR (b.getX(), 2.0f, 0.01f);
            EXPECT_NEAR (b.getRight(), 254.0f, 0.01f);
            EXPECT_NEAR (b.getBottom(), 68.0f, 0.01f);
        }
    }

    // Hue 0.2 + 0.6 i / n, saturation 0.3, filled at 71.
    for (int i = 0; i < 8; ++i)
    {
        const auto c = faders::dynamic::editor::FaderGraph::getCurveColour (i, 8);
        EXPECT_NEAR (c.getHue(), 0.2f + 0.6f * (float) i / 8.0f, 0.005f);
        EXPECT_NEAR (c.getSaturation(), 0.3f, 0.01f);
        EXPECT_EQ (c.getAlpha(), 0x66);
    }

    // The fill as drawn: one output's curve over the dark plot, at alpha 71
    // (0x66 x 0.7) of its colour, well inside the curve and off the input
    // line.
    {
        auto* fader = dynamic_cast<faders::dynamic::editor::FaderNode*> (graph.getObject());
        fader->getParameter().setNumOutputs (1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_EQ (graph.getNumPaths(), 1);
        const auto b = graph.getPath (0).getBounds();
        const int x = graph.getWidth() / 2, y = juce::roundToInt (b.getBottom()) - 3;
        ASSERT_TRUE (graph.getPath (0).contains ((float) x, (float) y));

        juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);

        const auto expected = juce::Colour (0xff262626).overlaidWith (
            faders::dynamic::editor::FaderGraph::getCurveColour (0, 1).withAlpha ((juce::uint8) 71));
        const auto drawn = image.getPixelAt (x, y);
        EXPECT_NEAR (drawn.getRed(), expected.getRed(), 2);
        EXPECT_NEAR (drawn.getGreen(), expected.getGreen(), 2);
        EXPECT_NEAR (drawn.getBlue(), expected.getBlue(), 2);
        fader->getParameter().setNumOutputs (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // A new input reaches the graph on its next tick, once.
    net.setValue ("fader", "Value", 0.25);
    graph.timerCallback();
    EXPECT_FLOAT_EQ (graph.getShownInput(), 0.25f);
    EXPECT_FALSE (dynamic_cast<faders::dynamic::editor::FaderNode*> (graph.getObject())->takeChanged());

    // Each curve is crossed once by the input line inside (5, h - 5).
    for (int i = 0; i < graph.getNumPaths(); ++i)
        for (auto p : graph.getCrossings (graph.getPath (i), 64.0f))
            EXPECT_TRUE (p.y >= 5.0f && p.y <= 65.0f);
}

TEST (LogicEditors, TheMidiLogicMeterTakesTheNodeColourAndShowsTheValue)
{
    auto net = editorNodes();
    auto* n = net["midi"];
    auto editor = editorOf (n);
    auto& e = dynamic_cast<midi_logic::dynamic::editor&> (*editor);

    EXPECT_EQ (e.getMeter().getBounds(), juce::Rectangle<int> (0, 0, 256, 8));
    EXPECT_EQ (e.getModeBox().getBounds(), juce::Rectangle<int> (0, 26, 100, 24));
    EXPECT_EQ (e.getDragHandle().getBounds(), juce::Rectangle<int> (110, 26, 146, 24));
    EXPECT_EQ (e.getMeter().getColour (vantor::VuMeter::ledColour).getARGB(), 0x45ffffffu) << "as built";

    NodeComponent nc (n);
    nc.addAndMakeVisible (e);

    struct Case
    {
        juce::uint32 nodeColour, led;
    };

    for (const auto& c : { Case { 0u, 0xffffffffu }, Case { 0xff3366ffu, 0xff3366ffu }, Case { 0x00000000u, 0xffffffffu } })
    {
        setColour (n, c.nodeColour);
        e.timerCallback();
        EXPECT_EQ (e.getMeter().getColour (vantor::VuMeter::ledColour).getARGB(), c.led);
    }

    // The other two colours stay in their order.
    EXPECT_EQ (e.getMeter().getColour (vantor::VuMeter::outlineColour).getARGB(), 0xff333333u);
    EXPECT_EQ (e.getMeter().getColour (vantor::VuMeter::backgroundColour).getARGB(), 0xff808080u);

    // A note's value reaches the meter's record on the editor's tick.
    auto& logic = *e.getObject();
    logic.setMode ("Value", "Velocity");
    vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, 60, 127, 1);
    double v = 0.0;
    ASSERT_TRUE (logic.getMidiValue (on, v));
    e.timerCallback();
    e.getMeter().timerCallback();
    EXPECT_FLOAT_EQ (e.getMeter().getLeft(), 1.0f);
    nc.removeChildComponent (&e);
}

//==============================================================================
TEST (LogicEditors, TheMidiLogicValuePerModeAndEvent)
{
    using E = vantor::VantorEvent;

    struct Case
    {
        const char* mode;
        E event;
        bool hasValue;
        double value;
    };

    const Case cases[] = {
        { "Gate", E (E::Type::NoteOn, 60, 100, 1), true, 1.0 },
        { "Gate", E (E::Type::NoteOff, 60, 0, 1), true, 0.0 },
        { "Gate", E (E::Type::Controller, 1, 64, 1), false, 0.0 },
        { "Velocity", E (E::Type::NoteOn, 60, 64, 1), true, 64.0 / 127.0 },
        { "NoteNumber", E (E::Type::NoteOn, 69, 100, 1), true, 69.0 / 127.0 },
        { "Frequency", E (E::Type::NoteOn, 69, 100, 1), true, 440.0 / 20000.0 },
        { "Velocity", E (E::Type::NoteOff, 60, 0, 1), false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String ((int) c.event.getType()));
        midi_logic::dynamic logic;
        logic.setMode ("Value", c.mode);
        auto e = c.event;
        double v = -1.0;
        EXPECT_EQ (logic.getMidiValue (e, v), c.hasValue);

        if (c.hasValue)
            EXPECT_NEAR (v, c.value, 1.0e-6);
    }

    // Random: a note-on gives a value in [0, 1).
    midi_logic::dynamic logic;
    logic.setMode ("Value", "Random");
    EXPECT_EQ (logic.getModeIndex(), midi_logic::dynamic::Random);

    for (int i = 0; i < 100; ++i)
    {
        E on (E::Type::NoteOn, 1, 60, 100);
        double v = -1.0;
        ASSERT_TRUE (logic.getMidiValue (on, v));
        EXPECT_TRUE (v >= 0.0 && v < 1.0) << v;
    }

    // A text outside the list keeps the mode.
    logic.setMode ("Value", "NoteNumber");
    logic.setMode ("Value", "Loudness");
    EXPECT_EQ (logic.getModeIndex(), midi_logic::dynamic::NoteNumber);

    // A changed value raises the flag the editor takes.
    logic.takeChanged();
    E on (E::Type::NoteOn, 1, 64, 100);
    double v = 0.0;
    logic.getMidiValue (on, v);
    EXPECT_TRUE (logic.takeChanged());
    logic.getMidiValue (on, v);
    EXPECT_FALSE (logic.takeChanged()) << "the same value again";
}

TEST (LogicEditors, TheTimerValueModes)
{
    control::ostrin_timer t;

    t.setMode ("Value", "Ping");
    EXPECT_EQ (t.getTimerValue(), 1.0);

    // Toggle: every voice's state becomes 1 - x, the value is the last.
    t.setMode ("Value", "Toggle");
    EXPECT_EQ (t.getTimerValue(), 1.0);
    EXPECT_EQ (t.getToggleState (0), 1.0);
    EXPECT_EQ (t.getToggleState (255), 1.0);
    EXPECT_EQ (t.getTimerValue(), 0.0);
    EXPECT_EQ (t.getToggleState (17), 0.0);

    t.setMode ("Value", "Random");
    for (int i = 0; i < 100; ++i)
    {
        const auto v = t.getTimerValue();
        ASSERT_TRUE (v >= 0.0 && v < 1.0) << v;
    }

    // Mode 3 and a text outside the list give 0.
    for (const char* mode : { "Custom", "Sawtooth" })
    {
        t.setMode ("Value", mode);
        EXPECT_EQ (t.getTimerValue(), 0.0) << mode;
    }
}

TEST (LogicEditors, TheValueDialDrawsItsRingArcAndCentre)
{
    struct Case
    {
        float value;
        bool active;
    };

    int lastLit = -1;

    for (const auto& c : { Case { 0.0f, false }, Case { 0.5f, false }, Case { 1.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.value) + (c.active ? " active" : ""));
        juce::Image image (juce::Image::ARGB, 50, 50, true);
        {
            juce::Graphics g (image);
            control::drawValueDial (g, { 0.0f, 0.0f, 50.0f, 50.0f }, c.value, c.active);
        }

        // The centre is filled only while active; the ring's top always.
        EXPECT_EQ (image.getPixelAt (25, 25).getAlpha() > 0x80, c.active);
        EXPECT_GT (image.getPixelAt (25, 2).getAlpha(), 0x80);

        // A larger value lights more of the arc.
        int lit = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                if ((x - 25) * (x - 25) + (y - 25) * (y - 25) > 15 * 15 && image.getPixelAt (x, y).getAlpha() > 0x80)
                    ++lit;

        EXPECT_GT (lit, lastLit);
        lastLit = lit;
    }
}

} // namespace nodalis::test
