// The editors of the blend, MIDI CC, converter, file-analyser and slider-
// bank nodes and the output-list editor with its drag sources: sizes and
// layouts, what they show for the nodes' values, the converter's units and
// input ranges, the MIDI context check, the list's buttons, drags and
// popups, and pictures of four of them (compared with tests/ui/images:
// per channel within 8, at most 0.5 % of the pixels outside).

#include "nodes/control/editors/CableNodeEditors.h"
#include "nodes/control/editors/LogicEditors.h"
#include "nodes/control/CloneNodes.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/knobs/ParameterSlider.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>
#include "tests/nodes/NodePictures.h"

namespace nodalis::test
{
namespace
{
using ListEditor = parameter::ui::dynamic_list_editor;
using Converter = conversion_logic::dynamic::editor;

// Runs the message loop for 20 ms, so that updates posted asynchronously are delivered before a
// text or picture is looked at. It has to be called on the message thread.
void runLoopTurn() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

// The caller owns the editor, which has no parent yet. The node must not be null, as it is
// dereferenced at once, and one that is no WrapperNode makes the reference cast throw
// std::bad_cast instead of giving an empty result.
std::unique_ptr<juce::Component> editorOf (NodeBase* n)
{
    return std::unique_ptr<juce::Component> (dynamic_cast<WrapperNode&> (*n).createExtraComponent());
}

// An editor inside a node component of its node.
template <class E>
struct InNode
{
    // Members are initialised in the order of their declaration below, so owned is filled before
    // editor is taken from it. If the node made an editor of another type, editor is null and
    // nothing is added, which is why tests assert on it before use.
    explicit InNode (NodeBase* n) : nc (n), owned (editorOf (n)), editor (dynamic_cast<E*> (owned.get()))
    {
        if (editor != nullptr)
            nc.addAndMakeVisible (*editor);
    }

    // Takes the editor out of the node component while both are alive. The members then go in
    // reverse order: owned deletes the editor first, and nc follows.
    ~InNode()
    {
        if (editor != nullptr)
            nc.removeChildComponent (editor);
    }

    NodeComponent nc;
    std::unique_ptr<juce::Component> owned;
    // Points into owned and is not deleted through this pointer.
    E* editor;
};

juce::Image render (juce::Component& c) { return vantor::test::renderOverGraphBackground (c); }

// Returns an empty string when the picture matches, otherwise the text the tests print with their
// failure.
juce::String compareWithStored (juce::Component& c, const juce::String& name)
{
    return vantor::test::matchesStoredPicture (c, "cable-node-editor-renders", name);
}

// Writes the output count in both places where a stored node keeps it: the "NumParameters"
// property and one SwitchTarget child per output. The tree is passed by value but shares its data,
// so the caller's tree changes too. Returning it lets the call stand inside a network's node list.
juce::ValueTree withOutputs (juce::ValueTree t, int numOutputs)
{
    juce::ValueTree properties (PropertyIds::Properties);
    juce::ValueTree property (PropertyIds::Property);
    property.setProperty (PropertyIds::ID, "NumParameters", nullptr);
    property.setProperty (PropertyIds::Value, numOutputs, nullptr);
    properties.appendChild (property, nullptr);
    t.appendChild (properties, nullptr);

    juce::ValueTree targets (PropertyIds::SwitchTargets);

    for (int i = 0; i < numOutputs; ++i)
        targets.appendChild (juce::ValueTree (PropertyIds::SwitchTarget), nullptr);

    t.appendChild (targets, nullptr);
    return t;
}

// For cross-faders only: objectOf names this exact instantiation, an xfader with a dynamic list
// and dynamic faders.
parameter::dynamic_list& listOf (NodeBase* n)
{
    return objectOf<control::xfader<parameter::dynamic_list, faders::dynamic>> (n).getParameter();
}

// A list editor of a cross-fader with that many outputs, ticked once.
struct ListRig
{
    explicit ListRig (int numOutputs, int w = 100, int h = 60)
        : net ({ withOutputs (node ("xf", "control.xfader"), numOutputs), node ("a", "math.mul"), node ("b", "math.mul"),
                 node ("c", "math.mul") }),
          nc (net["xf"]), editor (&listOf (net["xf"]), nullptr)
    {
        // A fader stored without outputs starts with two: set the count
        // asked for.
        if (list().getNumOutputs() != numOutputs)
            list().setNumOutputs (numOutputs);

        nc.addAndMakeVisible (editor);
        editor.setSize (w, h);
        // Ticked by hand, because the drag sources follow a changed output count in the timer
        // callback and not at the change itself. Without this, a count set just above would not be
        // shown yet.
        editor.timerCallback();
    }

    // Detaches the editor while the node component still exists. After that the editor is
    // destroyed first, then nc, then the network whose node both refer to.
    ~ListRig() { nc.removeChildComponent (&editor); }

    parameter::dynamic_list& list() const { return listOf (net["xf"]); }
    // Counts the stored SwitchTarget children and does not ask the list, so that a test can hold
    // the tree against list().getNumOutputs() and see the two drift apart.
    int numParameters() const { return net["xf"]->getValueTree().getChildWithName (PropertyIds::SwitchTargets).getNumChildren(); }

    RoutingNetwork net;
    NodeComponent nc;
    ListEditor editor;
};

} // namespace

//==============================================================================
TEST (CableNodeEditors, EachNodeTypeInstallsItsEditorWithItsSizeLayoutAndTimer)
{
    RoutingNetwork net ({ node ("blend", "control.blend"), node ("cc", "control.midi_cc"), node ("cv", "control.converter"),
                          node ("fa", "control.file_analyser"), withOutputs (node ("sb", "control.sliderbank"), 3),
                          node ("bp", "control.bipolar") });

    struct Case
    {
        const char* node;
        int width, height;
        // Whether the timer runs right after construction. The file analyser and the slider bank
        // have a timer that stands still.
        bool timerRuns;
        // A function, since the expected class cannot be a table value: each row does the cast to
        // its own type.
        std::function<bool (juce::Component*)> isExpected;
    };

    const Case cases[] = {
        { "blend", 256, 50, true, [] (juce::Component* c) { return dynamic_cast<control::blend_editor*> (c) != nullptr; } },
        { "cc", 256, 32, true, [] (juce::Component* c) { return dynamic_cast<control::midi_cc_editor*> (c) != nullptr; } },
        { "cv", 128, 82, true, [] (juce::Component* c) { return dynamic_cast<Converter*> (c) != nullptr; } },
        { "fa", 500, 128, false, [] (juce::Component* c) { return dynamic_cast<file_analysers::dynamic::editor*> (c) != nullptr; } },
        { "sb", 256, 200, false, [] (juce::Component* c) { return dynamic_cast<control::sliderbank_editor*> (c) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        auto editor = editorOf (net[c.node]);
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (c.isExpected (editor.get()));
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);

        // Each editor in the table must be a SimpleTimer, also the two whose timer does not run.
        // The cast checks the type and isTimerRunning() the state.
        auto* timer = dynamic_cast<vantor::PooledUIUpdater::SimpleTimer*> (editor.get());
        ASSERT_NE (timer, nullptr);
        EXPECT_EQ (timer->isTimerRunning(), c.timerRuns);
    }

    // Each found its node's object.
    EXPECT_NE (dynamic_cast<control::blend_editor&> (*editorOf (net["blend"])).getObject(), nullptr);
    EXPECT_NE (dynamic_cast<control::midi_cc_editor&> (*editorOf (net["cc"])).getObject(), nullptr);
    EXPECT_NE (dynamic_cast<Converter&> (*editorOf (net["cv"])).getObject(), nullptr);

    // Blend: the handle 32 x 32 at ((w / 3 - 32) / 2, (h - 32) / 2).
    auto blend = editorOf (net["blend"]);
    // With the size 256 x 50 in whole numbers: 256 / 3 = 85, (85 - 32) / 2 = 26 and (50 - 32) / 2
    // = 9.
    EXPECT_EQ (dynamic_cast<control::blend_editor&> (*blend).getDragHandle().getBounds(), juce::Rectangle<int> (26, 9, 32, 32));

    // MIDI CC: the handle in the bottom 24 px.
    auto cc = editorOf (net["cc"]);
    // The editor is 32 px high, so a 24 px handle at the bottom starts at y = 8.
    EXPECT_EQ (dynamic_cast<control::midi_cc_editor&> (*cc).getDragHandle().getBounds(), juce::Rectangle<int> (0, 8, 256, 24));

    // Converter: mode box, text, handle.
    auto cv = editorOf (net["cv"]);
    auto& conv = dynamic_cast<Converter&> (*cv);
    // The three parts fill the height without a gap: 24 + 30 + 28 = 82.
    EXPECT_EQ (conv.getModeBox().getBounds(), juce::Rectangle<int> (0, 0, 128, 24));
    EXPECT_EQ (conv.getTextArea(), juce::Rectangle<float> (0.0f, 24.0f, 128.0f, 30.0f));
    EXPECT_EQ (conv.getDragHandle().getBounds(), juce::Rectangle<int> (0, 54, 128, 28));

    // File analyser: the three modes over the audio-file editor.
    auto fa = editorOf (net["fa"]);
    auto& f = dynamic_cast<file_analysers::dynamic::editor&> (*fa);
    ASSERT_EQ (f.getModeBox().getNumItems(), 3);
    EXPECT_EQ (f.getModeBox().getItemText (0), "Peak");
    EXPECT_EQ (f.getModeBox().getItemText (1), "Pitch");
    EXPECT_EQ (f.getModeBox().getItemText (2), "Length");
    // The box and the audio-file editor below it share the height: 28 + 100 = 128.
    EXPECT_EQ (f.getModeBox().getBounds(), juce::Rectangle<int> (0, 0, 500, 28));
    ASSERT_NE (f.getAudioFileEditor(), nullptr);
    EXPECT_EQ (f.getAudioFileEditor()->getBounds(), juce::Rectangle<int> (0, 28, 500, 100));

    // Slider bank: the pack over the output list, a slider per output.
    auto sb = editorOf (net["sb"]);
    auto& s = dynamic_cast<control::sliderbank_editor&> (*sb);
    ASSERT_NE (s.getPackEditor(), nullptr);
    ASSERT_NE (s.getListEditor(), nullptr);
    // 130 px for the pack and 70 px for the list make up the 200 px of the editor.
    EXPECT_EQ (s.getPackEditor()->getBounds(), juce::Rectangle<int> (0, 0, 256, 130));
    EXPECT_EQ (s.getListEditor()->getBounds(), juce::Rectangle<int> (0, 130, 256, 70));
    EXPECT_EQ (s.getListEditor()->getNumDragComponents(), 3);

    // Bipolar: a centred square above the handle, and an empty value path
    // at 0.5.
    auto bp = editorOf (net["bp"]);
    auto& b = dynamic_cast<control::bipolar_editor&> (*bp);
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 0, 256, 256));
    b.timerCallback();
    const auto plot = b.getPlotArea();
    EXPECT_EQ (plot.getWidth(), plot.getHeight());
    EXPECT_FLOAT_EQ (plot.getCentreX(), 128.0f);
    int lines = 0;

    // Counts line segments and leaves other elements out, so a path that holds just a starting
    // point passes as one that draws nothing.
    for (juce::Path::Iterator i (b.getValuePath()); i.next();)
        lines += i.elementType == juce::Path::Iterator::lineTo ? 1 : 0;

    EXPECT_EQ (lines, 0) << "the value path draws nothing";
}

TEST (CableNodeEditors, ANodeWithOneOutputAndNoEditorShowsThePlainDragHandleOfThatOutput)
{
    RoutingNetwork net ({ node ("t", "control.timer"), node ("r", "control.random"), node ("g", "math.mul") });

    for (const auto* id : { "t", "r" })
    {
        SCOPED_TRACE (id);
        auto c = editorOf (net[id]);
        ASSERT_NE (c, nullptr);
        // typeid and not a dynamic_cast, because the component has to be the plain handle itself.
        // A cast would also accept an editor derived from it.
        ASSERT_EQ (typeid (*c), typeid (ModulationSourceBaseComponent));
        auto& handle = dynamic_cast<ModulationSourceBaseComponent&> (*c);
        EXPECT_EQ (handle.getWidth(), 256);
        EXPECT_EQ (handle.getHeight(), 28);
        EXPECT_EQ (dynamic_cast<NodeBase*> (handle.getSourceNode()), net[id]) << "outside a node component too";

        // Its drag connects the node's output to a knob.
        ParameterSlider knob (net["g"], 0);
        // The details a drag would carry are put together by hand, so the knob can be asked
        // without any mouse movement.
        const juce::DragAndDropTarget::SourceDetails drag (handle.createDragDescription(), &handle, { 5, 5 });
        EXPECT_TRUE (knob.isInterestedInDragSource (drag));
    }
}

TEST (CableNodeEditors, ASliderBankFollowsItsSwitchTargetsInPackAndList)
{
    using Bank = control::sliderbank_editor::ObjectType;
    RoutingNetwork net ({ withOutputs (node ("sb", "control.sliderbank"), 3) });
    auto& bank = net.object<Bank> ("sb");
    // The slot hands out its data as a general type. The cast checks that a slider bank really
    // holds a slider pack there.
    auto* pack = dynamic_cast<vantor::SliderPackData*> (bank.slot.getCurrentData());
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->getNumSliders(), 3);

    auto sb = editorOf (net["sb"]);
    auto& s = dynamic_cast<control::sliderbank_editor&> (*sb);
    // Pack and list are updated at different moments: the pack within this call, the drag sources
    // only at the list editor's next tick. The checks below keep to that order.
    bank.getParameter().setNumOutputs (4);
    EXPECT_EQ (pack->getNumSliders(), 4) << "at once";
    s.getListEditor()->timerCallback();
    EXPECT_EQ (s.getListEditor()->getNumDragComponents(), 4);

    // No outputs, the most the add button reaches, more (a script's) and
    // the list's own limit: pack and list follow, one source per output.
    for (int n : { 0, 8, 12, parameter::dynamic_list::maxOutputs })
    {
        SCOPED_TRACE (n);
        bank.getParameter().setNumOutputs (n);
        const int shown = n;
        // The pack does not go below one slider. With 0 outputs it keeps 1, while the list shows
        // no drag source at all, so the two counts differ in this one case.
        EXPECT_EQ (pack->getNumSliders(), juce::jmax (1, shown));
        s.getListEditor()->timerCallback();
        EXPECT_EQ (s.getListEditor()->getNumDragComponents(), shown);

        // The picture is thrown away. Painting is done to show that the layout copes with no drag
        // source as well as with the largest count, where each one gets very little width.
        juce::Image image (juce::Image::ARGB, s.getWidth(), s.getHeight(), true);
        juce::Graphics g (image);
        s.paintEntireComponent (g, true);
    }
}

//==============================================================================
TEST (CableNodeEditors, TheBlendEditorShowsItsDotAndBlendedValue)
{
    RoutingNetwork net ({ node ("blend", "control.blend") });
    net.setValue ("blend", "Alpha", 0.25);
    net.setValue ("blend", "Value1", 0.667);
    net.setValue ("blend", "Value2", 1.0);

    InNode<control::blend_editor> e (net["blend"]);
    ASSERT_NE (e.editor, nullptr);
    e.editor->timerCallback();

    EXPECT_EQ (e.editor->getShownAlpha(), 0.25);
    // 0.667 + 0.25 x (1.0 - 0.667) = 0.75025, written with two decimals.
    EXPECT_EQ (e.editor->getValueText(), "0.75");

    // The dot a quarter along the inner track: track x0 = 256 - 170 + 40,
    // W = 90, H = 20; W' = 82, D = 12.
    const auto track = e.editor->getTrackArea();
    EXPECT_EQ (track, juce::Rectangle<float> (126.0f, 15.0f, 90.0f, 20.0f));
    // The inner track starts 4 px inside the outer one, at x = 130. The dot can travel 82 - 12 =
    // 70 px, so at 0.25 its left edge is at 130 + 17.5 = 147.5. Vertically it is centred: 15 + (20
    // - 12) / 2 = 19.
    EXPECT_EQ (e.editor->getDotArea(), juce::Rectangle<float> (130.0f + 0.25f * 70.0f, 19.0f, 12.0f, 12.0f));

    // A node colour of alpha 0 draws a white dot; a coloured node its colour.
    struct ColourCase
    {
        juce::uint32 nodeColour, dot;
    };

    for (const auto& c : { ColourCase { 0x00000000, 0xffffffff }, ColourCase { 0xff3366ff, 0xff3366ff } })
    {
        // Stored as a 64-bit number, since 0xff3366ff is larger than the largest int and would
        // turn negative as one.
        net["blend"]->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) c.nodeColour, nullptr);
        EXPECT_EQ (control::editor_detail::getNodeColourOrWhite (*e.editor).getARGB(), c.dot);

        juce::Image image (juce::Image::ARGB, 256, 50, true);
        juce::Graphics g (image);
        e.editor->paint (g);
        // The middle of the 12 px dot is far from its smoothed edge, so the pixel there has the
        // pure colour and can be compared exactly.
        const auto centre = e.editor->getDotArea().getCentre().roundToInt();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getARGB(), c.dot);
    }

    // Outside a node component the dot is transparent.
    control::blend_editor loose (e.editor->getObject(), nullptr);
    // The colour comes from the node component around the editor. This one has the same object but
    // no parent, so it gets neither the node's colour nor the white used for a node without one.
    EXPECT_EQ (control::editor_detail::getNodeColourOrWhite (loose).getARGB(), 0u);

    // An unchanged record repaints nothing; a gone node leaves the state.
    net.setValue ("blend", "Alpha", 1.0);
    // The loose editor still reads the shared object: at an alpha of 1.0 the blend is "Value2"
    // alone, which is 1.0.
    loose.timerCallback();
    EXPECT_EQ (loose.getValueText(), "1.00");
}

//==============================================================================
TEST (CableNodeEditors, TheMidiCCOutlineFlashesOnAChangeAndDecaysToHalf)
{
    RoutingNetwork net ({ node ("cc", "control.midi_cc") });
    InNode<control::midi_cc_editor> e (net["cc"]);
    ASSERT_NE (e.editor, nullptr);
    EXPECT_EQ (e.editor->getOutlineAlpha(), 0.5f);

    net.setValue ("cc", "DefaultValue", 0.5);
    // The change is noticed at the tick and not when the value is set, so the outline is asked for
    // only after this call.
    e.editor->timerCallback();
    EXPECT_EQ (e.editor->getOutlineAlpha(), 1.0f);
    EXPECT_EQ (e.editor->getShownValue(), 0.5f);

    float expected = 1.0f;

    // Six ticks bring the outline to 0.9^6 = 0.531. The seventh would give 0.478 and is stopped at
    // 0.5, and the last five must stay there. The expected value is carried along in float with
    // the same steps, so rounding adds up alike on both sides.
    for (int i = 0; i < 12; ++i)
    {
        e.editor->timerCallback();
        expected = juce::jmax (0.5f, expected * 0.9f);
        EXPECT_FLOAT_EQ (e.editor->getOutlineAlpha(), expected) << i;
    }

    EXPECT_EQ (e.editor->getOutlineAlpha(), 0.5f);

    // The flash must start again from a decayed outline: a new value puts it straight back to 1.0.
    net.setValue ("cc", "DefaultValue", 0.75);
    e.editor->timerCallback();
    EXPECT_EQ (e.editor->getOutlineAlpha(), 1.0f);

    // The bar (2, 2, value x 252, 4) shows what the output sent, clamped:
    // a number far beyond a float fills it, one far below leaves it empty.
    struct BarCase
    {
        double sent;
        bool at100, at200;
    };

    for (const auto& c : { BarCase { 0.5, true, false }, BarCase { 1.0e300, true, true }, BarCase { -1.0e300, false, false } })
    {
        SCOPED_TRACE (c.sent);
        // Sent directly into the node's output and not through its parameter, so that numbers far
        // outside 0 ... 1 reach the editor.
        objectOf<control::midi_cc_editor::NodeType> (net["cc"]).getParameter().call (c.sent);
        e.editor->timerCallback();
        // The value kept is the one that was sent, unclamped and in double precision. Only the
        // width of the bar drawn from it is limited.
        EXPECT_EQ (e.editor->getShownValue(), c.sent);

        juce::Image image (juce::Image::ARGB, 256, 32, true);
        juce::Graphics g (image);
        e.editor->paint (g);
        // Row 4 lies inside the bar, which covers y from 2 to 6. At 0.5 the bar is 126 px wide and
        // ends at x = 128, so the pixel at 100 is filled and the one at 200 is not.
        EXPECT_EQ (image.getPixelAt (100, 4).getAlpha() == 255, c.at100);
        EXPECT_EQ (image.getPixelAt (200, 4).getAlpha() == 255, c.at200);
    }
}

TEST (CableNodeEditors, TheMidiCCEditorChecksItsMidiContextOnce)
{
    // Outside a MIDI chain: the error is recorded for the node, once.
    {
        RoutingNetwork net ({ node ("cc", "control.midi_cc") });
        auto& errors = net->getErrorList();
        errors.removeError (nullptr);

        InNode<control::midi_cc_editor> e (net["cc"]);
        e.editor->timerCallback();
        EXPECT_TRUE (e.editor->hasCheckedMidiContext());
        EXPECT_TRUE (errors.getErrorMessageForNode (net["cc"]).contains ("Can't find suitable parent node"))
            << errors.getErrorMessageForNode (net["cc"]);

        // Taking the recorded error away makes a second check visible: if the next tick looked at
        // the context again, the error would be back.
        errors.removeError (net["cc"]);
        e.editor->timerCallback();
        EXPECT_TRUE (errors.getErrorMessageForNode (net["cc"]).isEmpty()) << "not checked again";
    }

    // Inside one: the node's errors go.
    {
        RoutingNetwork net ({ node ("m", "container.midichain", { node ("cc", "control.midi_cc") }) });
        auto& errors = net->getErrorList();
        // Puts in an error by hand for the editor's check to clear. The assertion after it makes
        // sure that there is one, as otherwise the empty message at the end would prove nothing.
        errors.addError (net["cc"], Error { 1 });
        ASSERT_FALSE (errors.getErrorMessageForNode (net["cc"]).isEmpty());

        InNode<control::midi_cc_editor> e (net["cc"]);
        e.editor->timerCallback();
        EXPECT_TRUE (errors.getErrorMessageForNode (net["cc"]).isEmpty());
    }

    // Without a node component nothing is checked (tried again later).
    RoutingNetwork net ({ node ("cc", "control.midi_cc") });
    auto loose = editorOf (net["cc"]);
    auto& l = dynamic_cast<control::midi_cc_editor&> (*loose);
    l.timerCallback();
    EXPECT_FALSE (l.hasCheckedMidiContext());
}

//==============================================================================
TEST (CableNodeEditors, TheConverterWritesInputAndOutputWithTheModesUnits)
{
    RoutingNetwork net ({ node ("cv", "control.converter") });
    InNode<Converter> e (net["cv"]);
    ASSERT_NE (e.editor, nullptr);
    e.editor->timerCallback();
    EXPECT_EQ (e.editor->getModeBox().getNumItems(), 14);

    struct Case
    {
        const char* mode;
        double input;
        const char* text;
    };

    // 60 / 127 is note 60, about 261.63 Hz. A gain of 0 has no finite level and is shown as -100
    // dB, and -100 dB leads back to 0. A period of 500 ms is 2 Hz, and 12 semitones double the
    // pitch ratio. Whole numbers keep their decimal point in the text, as in "500.ms".
    const Case cases[] = {
        { "Midi2Freq", 60.0 / 127.0, "0.47244094488188976 -> 261.6255653005986Hz" },
        { "Gain2dB", 0.0, "0. -> -100.dB" },
        { "db2Gain", -100.0, "-100.dB -> 0." },
        { "Ms2Freq", 500.0, "500.ms -> 2.Hz" },
        { "St2Pitch", 12.0, "12.st -> 2." },
    };

    auto* value = net["cv"]->getParameterFromIndex (0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        net.setProperty ("cv", "Mode", c.mode);
        // This handle refers to the parameter's own tree, so storing a range in it changes the
        // parameter. The range of -1000 ... 1000 holds every input of the table, which keeps the
        // modes' own ranges out of this test.
        auto range = value->getTreeWithValue();
        ParameterRange::storeInValueTree (range, ParameterRange (-1000.0, 1000.0), nullptr);
        value->setValueSync (c.input);
        EXPECT_EQ (e.editor->getText(), c.text);
    }

    // The units of every mode.
    const std::pair<const char*, const char*> units[] = {
        { "ms", "Hz" }, { "Hz", "ms" }, { "Hz", "smp" }, { "ms", " smp" }, { "smp", "ms" }, { "ms", "BPM" }, { "", "st" },
        { "st", "" },   { "", "ct" },   { "ct", "" },    { "", "Hz" },     { "Hz", "" },   { "", "dB" },    { "dB", "" },
    };

    // The table above is read by mode number. A mode that is added or moved needs its pair of
    // units at the same position.
    for (int m = 0; m < 14; ++m)
    {
        SCOPED_TRACE (conversion_logic::dynamic::getModeNames()[m]);
        EXPECT_EQ (Converter::getInputUnit (m), units[m].first);
        EXPECT_EQ (Converter::getOutputUnit (m), units[m].second);
    }

    // The first number outside the modes on either side. Such a number must give empty units and
    // no range instead of reading past a table.
    for (int m : { -1, 14 })
    {
        EXPECT_TRUE (Converter::getInputUnit (m).isEmpty());
        EXPECT_TRUE (Converter::getOutputUnit (m).isEmpty());
        EXPECT_FALSE (Converter::getRangePreset (m).has_value());
    }
}

TEST (CableNodeEditors, PickingAConverterModeSetsTheInputRange)
{
    RoutingNetwork net ({ node ("cv", "control.converter"), node ("midi", "control.midi") });
    InNode<Converter> e (net["cv"]);
    ASSERT_NE (e.editor, nullptr);
    e.editor->timerCallback();

    // Reads the parameter's tree anew at each call, so it returns what was stored last and not a
    // copy from the start of the test.
    const auto rangeOf = [&] { return ParameterRange::fromValueTree (net["cv"]->getParameterFromIndex (0)->getTreeWithValue()); };

    struct Case
    {
        const char* mode;
        // middle is the value at half of the knob's travel, which is what the skew decides.
        double start, end, interval, skew, middle;
    };

    // The skew follows from the middle: log (0.5) / log ((middle - start) / (end - start)). For
    // "Freq2Ms" that is 980 / 19980 = 0.049 and a skew of 0.2299, for "db2Gain" 88 / 100, for
    // "Pitch2St" 0.5 / 1.5. Where the middle lies halfway between the ends, the skew is 1.
    const Case cases[] = {
        { "Freq2Ms", 20.0, 20000.0, 0.1, 0.2299, 1000.0 },
        { "St2Pitch", -12.0, 12.0, 1.0, 1.0, 0.0 },
        { "db2Gain", -100.0, 0.0, 0.1, std::log (0.5) / std::log (88.0 / 100.0), -12.0 },
        { "Pitch2St", 0.5, 2.0, 0.0, std::log (0.5) / std::log (0.5 / 1.5), 1.0 },
        { "Samples2Ms", 0.0, 44100.0, 1.0, 1.0, 22050.0 },
    };

    auto& box = e.editor->getModeBox();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // Item ids are the mode's index plus 1, because a JUCE combo box uses id 0 for "nothing
        // selected". The synchronous notification runs the editor's handler before the range is
        // read in the next line.
        box.setSelectedId (conversion_logic::dynamic::getModeNames().indexOf (c.mode) + 1, juce::sendNotificationSync);
        const auto r = rangeOf();
        EXPECT_DOUBLE_EQ (r.rng.start, c.start);
        EXPECT_DOUBLE_EQ (r.rng.end, c.end);
        EXPECT_NEAR (r.rng.interval, c.interval, 1e-12);
        EXPECT_NEAR (r.rng.skew, c.skew, 1e-4);
        EXPECT_NEAR (r.rng.convertFrom0to1 (0.5), c.middle, 1e-6);
    }

    // Undoable.
    net->setUndoEnabled (true);
    auto* um = net["cv"]->getUndoManager();
    ASSERT_NE (um, nullptr);
    // Starts a step of its own, so that the undo below takes back this pick and not something done
    // earlier.
    um->beginNewTransaction();
    box.setSelectedId (conversion_logic::dynamic::Freq2Ms + 1, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (rangeOf().rng.end, 20000.0);
    um->beginNewTransaction();
    um->undo();
    // 44100 is the end of the "Samples2Ms" range, which the last case of the table left behind.
    EXPECT_DOUBLE_EQ (rangeOf().rng.end, 44100.0);
    net->setUndoEnabled (false);

    // A text outside the list, an editor outside a node component and one
    // on a node without parameters store nothing.
    const auto before = rangeOf();
    // The text is no mode name, so there is no preset to look up and the stored range has to stay
    // as it is.
    e.editor->applyRangePreset ("Sideways");
    EXPECT_EQ (rangeOf(), before);

    auto loose = editorOf (net["cv"]);
    // This editor belongs to the same node, but without a node component around it there is no
    // parameter it could write to.
    dynamic_cast<Converter&> (*loose).applyRangePreset ("Freq2Ms");
    EXPECT_EQ (rangeOf(), before);

    // The opposite case: a node component is there, but its node has no parameters, so there is no
    // input whose range could be set. The editor also has no object, and its text must then be
    // empty.
    Converter foreign (nullptr, nullptr);
    NodeComponent nc (net["midi"]);
    nc.addAndMakeVisible (foreign);
    ASSERT_EQ (net["midi"]->getNumParameters(), 0);
    foreign.applyRangePreset ("Freq2Ms");
    EXPECT_TRUE (foreign.getText().isEmpty()) << "no converter object";
    nc.removeChildComponent (&foreign);
    EXPECT_EQ (rangeOf(), before);
}

//==============================================================================
TEST (CableNodeEditors, AFreshCrossFaderGetsTwoOutputsAndAStoredOneKeepsItsCount)
{
    RoutingNetwork net ({ node ("fresh", "control.xfader"), withOutputs (node ("kept", "control.xfader"), 3),
                          withOutputs (node ("one", "control.xfader"), 1) });

    const auto count = [&] (const char* id) { return net[id]->getValueTree().getChildWithName (PropertyIds::SwitchTargets).getNumChildren(); };

    EXPECT_EQ (count ("fresh"), 2);
    EXPECT_EQ (listOf (net["fresh"]).getNumOutputs(), 2);
    EXPECT_EQ (listOf (net["fresh"]).getNumOutputsProperty().getValue(), 2);
    EXPECT_EQ (count ("kept"), 3);
    // A stored count of 1 is kept. The two outputs are the start for a fader stored without
    // outputs and not a minimum.
    EXPECT_EQ (count ("one"), 1);

    // Its editor shows the output-list editor: one drag source per output.
    auto e = editorOf (net["kept"]);
    // Two casts in a row: first to the fader's own editor, then from the output editor it holds to
    // the list type.
    auto* list = dynamic_cast<ListEditor*> (dynamic_cast<faders::dynamic::editor&> (*e).getOutputEditor());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getNumDragComponents(), 3);
}

TEST (CableNodeEditors, DupliValuesThroughTheNodeFunction)
{
    using D = duplilogic::dynamic;
    control::node_random random (1);

    struct Case
    {
        int mode, n;
        double value, gamma;
        std::vector<double> expected;
    };

    // Five clones spread at 1.0 lie at i / 4. A single clone goes to the centre, 0.5, where
    // dividing by n - 1 would divide by zero. "Toggle" with four clones at 0.5 fits a comparison
    // of i / 4 with the value: 0, 0.25 and 0.5 are on, the equal case included, and 0.75 is off.
    const Case cases[] = {
        { D::Spread, 5, 1.0, 0.0, { 0.0, 0.25, 0.5, 0.75, 1.0 } },
        { D::Spread, 1, 1.0, 0.0, { 0.5 } },
        { D::Toggle, 4, 0.5, 0.0, { 1.0, 1.0, 1.0, 0.0 } },
    };

    for (const auto& c : cases)
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR (D::getValue (c.mode, i, c.n, c.value, c.gamma, random), c.expected[(size_t) i], 1e-12)
                << "mode " << c.mode << " clone " << i << " of " << c.n;

    // The two calls differ only in gamma, 0.0 against 1.0, so equal results show that "Scale" at
    // 0.8 does not depend on it.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (D::getValue (D::Scale, i, 4, 0.8, 0.0, random), D::getValue (D::Scale, i, 4, 0.8, 1.0, random)) << i;
}

//==============================================================================
TEST (OutputListEditor, ButtonsAndDragSourcesAreLaidOutAndFollowTheCount)
{
    ListRig r (4);
    ASSERT_EQ (r.editor.getNumDragComponents(), 4);
    // Three buttons of 18 px with 4 px between them start at x = 2, 24 and 46.
    EXPECT_EQ (r.editor.getAddButton().getBounds(), juce::Rectangle<int> (2, 7, 18, 18));
    EXPECT_EQ (r.editor.getDeleteButton().getBounds(), juce::Rectangle<int> (24, 7, 18, 18));
    EXPECT_EQ (r.editor.getEditButton().getBounds(), juce::Rectangle<int> (46, 7, 18, 18));

    // The sources share the width of 100 px, 25 px for each of four. They start at y = 32 under
    // the buttons and end at 50, which leaves the bottom 10 px of the editor free.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (r.editor.getDragComponent (i)->getBounds(), juce::Rectangle<int> (25 * i, 32, 25, 18)) << i;

    EXPECT_EQ (r.editor.getAddButton().getTooltip(), "Add a connection output");
    EXPECT_EQ (r.editor.getDeleteButton().getTooltip(), "Remove the last connection output");

    // Add and delete, undoable.
    r.net->setUndoEnabled (true);
    auto* um = r.net["xf"]->getUndoManager();
    ASSERT_NE (um, nullptr);
    um->beginNewTransaction();
    // The handler is called directly, so no mouse event is needed. The tree changes within this
    // call, while the fifth drag source appears after the tick below.
    r.editor.buttonClicked (&r.editor.getAddButton());
    EXPECT_EQ (r.numParameters(), 5);
    r.editor.timerCallback();
    EXPECT_EQ (r.editor.getNumDragComponents(), 5);
    // Five sources now share the 100 px, so each has 20.
    EXPECT_EQ (r.editor.getDragComponent (4)->getBounds().getWidth(), 20);
    um->beginNewTransaction();
    um->undo();
    EXPECT_EQ (r.numParameters(), 4);
    // The undo changes the tree, and the list has to follow it back. Checking the tree alone would
    // not show a list that still has five outputs.
    EXPECT_EQ (r.list().getNumOutputs(), 4);

    struct Case
    {
        int start;
        bool add;
        int expected;
    };

    // A list with more outputs than add reaches (set by a script) shows
    // them all and keeps them when add is pressed.
    for (const auto& c : { Case { 8, true, 8 }, Case { 0, false, 0 }, Case { 1, false, 0 }, Case { 7, true, 8 }, Case { 12, true, 12 },
                           Case { 12, false, 11 } })
    {
        // Adding stops at 8: 7 becomes 8 and 8 stays. A list of 12 is not cut down to that limit,
        // and deleting works above it too, 12 to 11. At 0 a delete does nothing.
        SCOPED_TRACE (juce::String (c.start) + (c.add ? " add" : " delete"));
        ListRig rig (c.start);
        EXPECT_EQ (rig.editor.getNumDragComponents(), c.start);
        rig.editor.buttonClicked (c.add ? &rig.editor.getAddButton() : &rig.editor.getDeleteButton());
        EXPECT_EQ (rig.numParameters(), c.expected);
        EXPECT_EQ (rig.list().getNumOutputs(), c.expected);
    }
}

TEST (OutputListEditor, ADragSourcePlacesItsNumberAndCableEnd)
{
    ListRig r (3);
    auto* d = r.editor.getDragComponent (1);

    struct Case
    {
        int w, h;
        // Whether the number stands under the circle or to the right of it, which depends on the
        // shape of the component.
        bool below;
        juce::Rectangle<float> circle, text;
    };

    // The 20 px circle is centred in the tall component at (40 - 20) / 2 = 10 and (60 - 20) / 2 =
    // 20. In the wide one it stays at x = 10 and is centred only vertically, (30 - 20) / 2 = 5,
    // with the number 10 px to its right.
    const Case cases[] = {
        { 40, 60, true, { 10.0f, 20.0f, 20.0f, 20.0f }, { 10.0f, 46.0f, 20.0f, 20.0f } },
        { 80, 30, false, { 10.0f, 5.0f, 20.0f, 20.0f }, { 40.0f, 5.0f, 30.0f, 20.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        d->setSize (c.w, c.h);
        EXPECT_EQ (d->isTextBelowCircle(), c.below);
        EXPECT_EQ (d->getCircleArea(), c.circle);
        EXPECT_EQ (d->getTextArea(), c.text);

        // The graph's 6 x 6 cable end (x = w / 2 - 3 + offset x, y = h +
        // offset y) sits at the circle's centre.
        const auto x = (double) c.w * 0.5 - 3.0 + (double) d->getProperties()["circleOffsetX"];
        // For 40 x 60 the centre is (20, 30), so the cable end must start at (17, 27): the x
        // offset is 0 and the y offset 27 - 60 = -33. For 80 x 30 the centre is (20, 15) and the
        // offsets are -20 and -18. They must be set again with every resize, or cables would end
        // beside the circle.
        const auto y = (double) d->getProperties()["circleOffsetY"] + (double) c.h;
        EXPECT_EQ (juce::Rectangle<double> (x, y, 6.0, 6.0).getCentre(), c.circle.toDouble().getCentre());
    }

    // The output's hue: 0.2 + 0.6 i / n.
    EXPECT_NEAR (d->getOutputColour (1.0f).getHue(), 0.2f + 0.6f / 3.0f, 0.01f);
    // Half of 255 is 127.5, which is rounded up.
    EXPECT_EQ (d->getOutputColour (0.5f).getAlpha(), 128);
}

TEST (OutputListEditor, ADraggedOutputConnectsOnAKnobAndShowsInThePopups)
{
    ListRig r (3);
    auto* d = r.editor.getDragComponent (2);

    const auto description = d->createDragDescription();
    EXPECT_EQ (description["ID"].toString(), "xf");
    // The type is checked on its own, since a text "2" would also convert to 2 in the next line.
    EXPECT_TRUE (description["ParameterId"].isInt());
    EXPECT_EQ ((int) description["ParameterId"], 2);
    EXPECT_TRUE ((bool) description["SwitchTarget"]);

    ParameterSlider knob (r.net["a"], 0);
    const juce::DragAndDropTarget::SourceDetails drag (description, d, { 5, 5 });
    ASSERT_TRUE (knob.isInterestedInDragSource (drag));
    knob.itemDropped (drag);

    // Dropping on the knob connects this output and no other: source 2 reports the connection,
    // source 0 does not, and the knob's parameter is marked as automated.
    EXPECT_TRUE (d->isOutputConnectedTo (knob.getParameterTree()));
    EXPECT_FALSE (r.editor.getDragComponent (0)->isOutputConnectedTo (knob.getParameterTree()));
    EXPECT_TRUE ((bool) knob.getParameterTree()[PropertyIds::Automated]);

    // A description that names another output or node is refused.
    ParameterSlider other (r.net["b"], 0);

    // Each pair differs from the real source, output 2 of "xf", in one point only. The knob must
    // compare the description with the component that comes along and refuse when the two
    // disagree.
    for (const auto& [id, index] : { std::pair<const char*, int> { "xf", 1 }, { "a", 2 } })
    {
        // The var built from this pointer below takes it into its reference count, so it must not
        // be deleted here.
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("ID", id);
        obj->setProperty ("ParameterId", index);
        obj->setProperty ("SwitchTarget", true);
        EXPECT_FALSE (other.isInterestedInDragSource ({ juce::var (obj), d, { 5, 5 } })) << id << " " << index;
    }

    // Outputs 0 and 2 connected: two columns of 416 px.
    r.list().call (0, 0.5);
    r.net["xf"]->addModulationConnection (0, r.net["c"]->getParameterFromName ("Value"));
    auto popup = r.editor.createConnectionPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getName(), "Edit Connections");
    // Output 1 has no connection and gets no column, so the width is 2 x 416 and not 3 x 416.
    EXPECT_EQ (popup->getWidth(), 832);
    EXPECT_EQ (dynamic_cast<parameter::ui::MultiConnectionEditor&> (*popup).getNumColumns(), 2);

    // An output that no longer exists: no popup, connected to nothing.
    r.list().setNumOutputs (2);
    // Two outputs are left, with the indices 0 and 1, so 2 is the first one past the end and 1 the
    // last that still has a popup.
    EXPECT_EQ (ListEditor::createOutputPopup (r.list(), 2), nullptr);
    EXPECT_NE (ListEditor::createOutputPopup (r.list(), 1), nullptr);
    // The drag source is still there, because the editor has not ticked since the count changed.
    // With its output gone it must answer false and not use its old index on the shorter list.
    EXPECT_FALSE (d->isOutputConnectedTo (knob.getParameterTree()));

}

TEST (OutputListEditor, ARightClickShowsItsOutputsEditorInTheViewportAndNothingForAGoneOutput)
{
    RoutingNetwork net ({ withOutputs (node ("xf", "control.xfader"), 3), node ("a", "math.mul") });
    net["xf"]->addModulationConnection (1, net["a"]->getParameterFromName ("Value"));

    auto content = std::make_unique<NodeComponent> (net["xf"]);
    // Kept as a plain pointer, because the viewport takes over the ownership two lines below. It
    // can be used as long as the viewport lives.
    auto* nc = content.get();
    nc->setBounds (0, 0, 400, 200);
    vantor::ZoomableViewport viewport (std::move (content));
    viewport.setBounds (0, 0, 800, 600);

    ListEditor editor (&listOf (net["xf"]), nullptr);
    // Popups are shown in the viewport, which the editor finds through its parents. That is why
    // this test needs the whole chain of list editor, node component and viewport.
    nc->addAndMakeVisible (editor);
    editor.setBounds (0, 0, 100, 60);
    editor.timerCallback();
    ASSERT_EQ (editor.getNumDragComponents(), 3);

    // Builds a right-button press by hand, with the clicked component as both its target and its
    // origin, so that mouseDown can be called directly.
    const auto rightClick = [] (juce::Component& c)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier,
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                 juce::Time::getCurrentTime(), 1, false);
    };

    // Output 2 (index 1): its connection editor.
    auto* d1 = editor.getDragComponent (1);
    d1->mouseDown (rightClick (*d1));
    auto* holder = viewport.getModalHolder();
    ASSERT_NE (holder, nullptr);
    EXPECT_NE (dynamic_cast<parameter::ui::MultiConnectionEditor::WrappedOutputEditor*> (holder->getContent()), nullptr);
    // Closes the popup, so that the holder found by the next check can only come from the action
    // tested there.
    viewport.setCurrentModalWindow (nullptr);

    // The "edit" button: every connected output.
    editor.buttonClicked (&editor.getEditButton());
    ASSERT_NE (viewport.getModalHolder(), nullptr);
    EXPECT_EQ (viewport.getModalHolder()->getContent()->getName(), "Edit Connections");
    viewport.setCurrentModalWindow (nullptr);

    // Output 3 removed before the editor's tick: its source shows nothing.
    listOf (net["xf"]).setNumOutputs (2);
    // Still the third source, since no tick has followed the removal. Its click arrives with an
    // index the list no longer has.
    auto* d2 = editor.getDragComponent (2);
    d2->mouseDown (rightClick (*d2));
    EXPECT_EQ (viewport.getModalHolder(), nullptr);

    nc->removeChildComponent (&editor);
}

//==============================================================================
TEST (CableNodeEditorSnapshots, ConverterBlendSliderBankAndOutputList)
{
    // The converter in "Freq2Ms" at 1000 Hz.
    {
        RoutingNetwork net ({ node ("cv", "control.converter") });
        InNode<Converter> e (net["cv"]);
        // This tick comes before the mode is picked, so that the editor has caught up with its
        // node when the box changes.
        e.editor->timerCallback();
        e.editor->getModeBox().setSelectedId (conversion_logic::dynamic::Freq2Ms + 1, juce::sendNotificationSync);
        net["cv"]->getParameterFromIndex (0)->setValueSync (1000.0);
        runLoopTurn();
        // An assertion, because the comparison would mean little with another text: at 1000 Hz one
        // period lasts 1 ms.
        ASSERT_EQ (e.editor->getText(), "1000.Hz -> 1.ms");
        const auto error = compareWithStored (*e.editor, "converter-editor-freq2ms-1000");
        EXPECT_TRUE (error.isEmpty()) << error;
    }

    // A blend editor at 0.25.
    {
        RoutingNetwork net ({ node ("blend", "control.blend") });
        net.setValue ("blend", "Alpha", 0.25);
        net.setValue ("blend", "Value1", 0.2);
        net.setValue ("blend", "Value2", 0.8);
        InNode<control::blend_editor> e (net["blend"]);
        // The shown state is taken over at the tick: the dot at a quarter and the value 0.2 + 0.25
        // x 0.6 = 0.35. Without it the picture would not show these settings.
        e.editor->timerCallback();
        const auto error = compareWithStored (*e.editor, "blend-editor-quarter");
        EXPECT_TRUE (error.isEmpty()) << error;
    }

    // A slider bank with 4 outputs, one connected.
    {
        RoutingNetwork net ({ withOutputs (node ("sb", "control.sliderbank"), 4), node ("a", "math.mul") });
        // One output is connected and three are not, so the picture covers both looks of a drag
        // source.
        net["sb"]->addModulationConnection (1, net["a"]->getParameterFromName ("Value"));
        InNode<control::sliderbank_editor> e (net["sb"]);
        // The slider bank's timer does not run, so the list inside it is ticked by hand to build
        // its four sources before the picture is taken.
        e.editor->getListEditor()->timerCallback();
        runLoopTurn();
        const auto error = compareWithStored (*e.editor, "sliderbank-editor-four-outputs");
        EXPECT_TRUE (error.isEmpty()) << error;
    }

    // The output-list editor of a 3-output cross-fader.
    {
        // The rig has already ticked its editor once, so the three sources exist and no further
        // step is needed before the comparison.
        ListRig r (3, 256, 60);
        const auto error = compareWithStored (r.editor, "output-list-editor-three-outputs");
        EXPECT_TRUE (error.isEmpty()) << error;
    }
}

} // namespace nodalis::test
