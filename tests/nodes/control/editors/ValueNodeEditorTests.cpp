// The value-node editors (resetter light, input toggle markers, xy pad) and
// the cross-fader's graph curves, each made through its node's installed
// factory from the nodes of tools/data/test-network-editors.json.

#include "nodes/control/editors/ValueNodeEditors.h"
#include "nodes/network/NodeParameter.h"
#include "tests/nodes/graph/EditorNetworkFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nodalis::test
{
namespace
{

// The name must be one the node has, since the returned pointer is used without a check.
double valueOf (NodeBase* n, const char* name)
{
    return n->getParameterFromName (name)->getValue();
}

// The rendered audio of one block of 0.5 through the network.
juce::AudioBuffer<float> renderHalf (const EditorNetwork& net)
{
    // The block is processed in place, so the returned buffer holds the network's output and no
    // longer the 0.5 it was filled with.
    auto b = net.net.block (0.5f);
    net.net.process (b);
    return b;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    // Stops at the first NaN or infinity. An exact comparison of two buffers would not notice an
    // infinity that is the same in both, so the finite check is needed beside it.
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

// Calls the component's mouse callbacks directly, without a window or real mouse input. Positions
// are relative to c, no mouseUp follows, and without drag the argument "to" is not read.
void pressAndDrag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, bool drag)
{
    auto& source = *juce::Desktop::getInstance().getMouseSource (0);
    const auto time = juce::Time::getCurrentTime();
    const juce::MouseEvent down (source, from, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time,
                                 from, time, 1, false);
    c.mouseDown (down);

    if (drag)
    {
        // The move keeps "from" and the same time as its mouse-down data, as a real drag does, so
        // the event's offset from the press is to - from.
        const juce::MouseEvent move (source, to, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time,
                                     from, time, 1, true);
        c.mouseDrag (move);
    }
}

} // namespace

//==============================================================================
TEST (ValueNodeEditors, TheResetterLightFlashesOnEachResetAndFadesToATenth)
{
    EditorNetwork net;
    auto e = net.editorAs<control::resetter_editor> ("resetter");
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 100, 30));
    // The light is a square at the right end: 30 - 2 x 3 = 24 high, with its right edge at 100 - 3
    // = 97.
    EXPECT_EQ (e->getLightArea(), juce::Rectangle<float> (73.0f, 3.0f, 24.0f, 24.0f));
    EXPECT_EQ (e->getDragHandle().getBounds(), e->getLocalBounds());

    auto* node = net["resetter"];

    // Every "Value" call resets, whatever the value (the parameter passes
    // on changes only).
    const auto reset = [&e] { e->getObject()->setValue (1.0); };

    // (resets before the tick, expected alpha after it).
    struct Step
    {
        int resets;
        float alpha;
    };

    // The steps build on each other, as the light keeps its alpha between them: 0.7, then 0.56,
    // then 0.448, then back to 0.7. The last step leaves it at 0.7, where the fade below starts.
    const Step steps[] = {
        { 1, 0.7f },        { 0, 0.7f * 0.8f }, { 0, 0.7f * 0.64f }, { 2, 0.7f }, // two in one tick: one flash
        { 1, 0.7f },        { 1, 0.7f },                                          // a reset every tick holds
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        for (int r = 0; r < steps[i].resets; ++r)
            reset();

        // The tick is called by hand, so the number of resets between two ticks is exact and no
        // running timer is needed.
        e->timerCallback();
        EXPECT_NEAR (e->getAlpha(), steps[i].alpha, 1.0e-6f) << "step " << i;
    }

    // Without resets: a fifth less per tick, held at 0.1 from the ninth
    // tick on (0.7 x 0.8^9 = 0.094).
    for (int tick = 1; tick <= 12; ++tick)
    {
        e->timerCallback();
        // The eighth tick is still above the floor (0.7 x 0.8^8 = 0.117), so ticks nine to twelve
        // show that the alpha holds there and does not fall on to zero.
        EXPECT_NEAR (e->getAlpha(), juce::jmax (0.7f * std::pow (0.8f, (float) tick), 0.1f), 1.0e-5f) << "tick " << tick;
    }

    EXPECT_FLOAT_EQ (e->getAlpha(), 0.1f);

    // The colour: white without one of the node's own, else that one.
    EXPECT_EQ (e->getColour(), juce::Colours::white);
    // The value goes in as an int64 because 0xff336699 does not fit a signed 32-bit int. No tick
    // follows before the check, so the new colour has to show at once.
    node->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) 0xff336699, nullptr);
    EXPECT_EQ (e->getColour(), juce::Colour (0xff336699));
}

TEST (ValueNodeEditors, TheInputToggleMarksTheSelectedValue)
{
    EditorNetwork net;
    auto e = net.editorAs<control::input_toggle_editor> ("toggle");
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 300, 59));
    EXPECT_EQ (e->getDragHandle().getBounds(), juce::Rectangle<int> (0, 10, 300, 24));
    // The width is split into thirds of 100, and the markers lie in the second and last third,
    // inset by 3 on both sides: 103 to 197 and 203 to 297.
    EXPECT_EQ (e->getMarkerArea (0), juce::Rectangle<float> (103.0f, 44.0f, 94.0f, 5.0f));
    EXPECT_EQ (e->getMarkerArea (1), juce::Rectangle<float> (203.0f, 44.0f, 94.0f, 5.0f));

    // The stored "Input" 0 selects the first value.
    ASSERT_TRUE (e->firstValueSelected());
    EXPECT_EQ (e->getMarkerColour (0), juce::Colour (0xffadadad));
    // An alpha of 51 out of 255 is a fifth: the unselected marker has the same colour, only
    // dimmed.
    EXPECT_EQ (e->getMarkerColour (1), juce::Colour (0xffadadad).withAlpha ((juce::uint8) 51));

    net["toggle"]->getParameterFromName ("Input")->setValueSync (1.0);
    EXPECT_FALSE (e->firstValueSelected());
    EXPECT_EQ (e->getMarkerColour (0).getAlpha(), 51);
    EXPECT_EQ (e->getMarkerColour (1).getAlpha(), 255);

    // Small sizes give no negative marker.
    e->setSize (10, 12);
    // A third of 10 is less than the two insets of 3, so the width would be negative without a
    // limit at zero. The handle below keeps its top at 10 and shrinks to the 2 pixels left.
    EXPECT_EQ (e->getMarkerArea (0).getWidth(), 0.0f);
    EXPECT_EQ (e->getMarkerArea (0).getHeight(), 0.0f);
    EXPECT_EQ (e->getDragHandle().getBounds(), juce::Rectangle<int> (0, 10, 10, 2));
}

TEST (ValueNodeEditors, TheXyPadSetsItsParametersByDraggingAndFollowsTheOutputs)
{
    EditorNetwork net;
    auto e = net.editorAs<control::xy_editor> ("xy");
    ASSERT_NE (e, nullptr);
    auto* node = net["xy"];

    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 200, 210));
    EXPECT_EQ (e->getYHandle().getBounds(), juce::Rectangle<int> (174, 2, 24, 168));
    EXPECT_EQ (e->getXHandle().getBounds(), juce::Rectangle<int> (2, 174, 168, 24));
    EXPECT_EQ (e->getYHandle().getLabel(), "Y");
    EXPECT_EQ (e->getXHandle().getLabel(), "X");
    EXPECT_EQ (e->getXHandle().getOutputIndex(), 0);
    EXPECT_EQ (e->getYHandle().getOutputIndex(), 1);
    // The pad is the editor's width less 30 and its height less 40, which makes 170 x 170 here.
    // The sizes in the next test rest on this.
    EXPECT_EQ (e->getPadArea(), juce::Rectangle<float> (1.0f, 1.0f, 170.0f, 170.0f));
    EXPECT_EQ (e->getMarkerArea().getWidth(), 24.0f);
    EXPECT_EQ (e->getMarkerArea().getHeight(), 24.0f);

    // A press without a drag changes nothing.
    const auto x0 = valueOf (node, "X"), y0 = valueOf (node, "Y");
    // A press that already set the values would move X to (80 - 13) / 146 = 0.46 here.
    pressAndDrag (*e, { 80.0f, 40.0f }, {}, false);
    EXPECT_EQ (valueOf (node, "X"), x0);
    EXPECT_EQ (valueOf (node, "Y"), y0);

    // Drags to the corners.
    struct Case
    {
        juce::Point<float> to;
        double x, y;
    };

    // The marker's centre can travel from 1 + 12 = 13 to 171 - 12 = 159, a range of 146. X is (x -
    // 13) / 146 and Y is one minus the same for y, so the top is 1; 86 gives 73 / 146 = 0.5. The
    // values follow the pointer's position, not its distance from the press.
    for (const auto& c : { Case { { 13.0f, 13.0f }, 0.0, 1.0 }, Case { { 159.0f, 159.0f }, 1.0, 0.0 },
                           Case { { 86.0f, 86.0f }, 0.5, 0.5 } })
    {
        pressAndDrag (*e, { 80.0f, 80.0f }, c.to, true);
        EXPECT_NEAR (valueOf (node, "X"), c.x, 1.0e-9) << c.to.toString();
        EXPECT_NEAR (valueOf (node, "Y"), c.y, 1.0e-9) << c.to.toString();
    }

    // The marker follows the outputs, limited to the pad: (1.4, -0.2) puts
    // it into the bottom-right corner.
    auto& list = e->getObject()->getParameter();
    // These calls go to the node's outputs and not to its "X" and "Y" parameters; the editor takes
    // them over on its next tick.
    list.call (0, 1.4);
    list.call (1, -0.2);
    e->timerCallback();
    EXPECT_EQ (e->getPosition(), juce::Point<float> (1.0f, 1.0f));
    EXPECT_EQ (e->getMarkerArea(), juce::Rectangle<float> (147.0f, 147.0f, 24.0f, 24.0f));

    list.call (0, 0.25);
    list.call (1, 1.0);
    e->timerCallback();
    // The position is in screen direction, so an output of 1.0 for Y gives 0, the top edge.
    EXPECT_EQ (e->getPosition(), juce::Point<float> (0.25f, 0.0f));
    ASSERT_FALSE (e->getTrail().empty());
    // The trail holds the positions the marker has left, so its front is the previous one and not
    // the current (0.25, 0).
    EXPECT_EQ (e->getTrail().front(), juce::Point<float> (1.0f, 1.0f)) << "the newest first";

    // The trail keeps the newest 19 positions.
    for (int i = 0; i < 30; ++i)
    {
        list.call (0, i / 30.0);
        e->timerCallback();
    }

    // After the last tick the marker is at 29/30. Behind it lie 28/30 down to 10/30, which makes
    // 19, and the older positions have dropped out.
    ASSERT_EQ (e->getTrail().size(), (size_t) 19);
    EXPECT_NEAR (e->getTrail().front().x, 28.0f / 30.0f, 1.0e-6f);
    EXPECT_NEAR (e->getTrail().back().x, 10.0f / 30.0f, 1.0e-6f);
}

TEST (ValueNodeEditors, ADragOnAPadTooSmallChangesNothingAndTheAudioStaysFinite)
{
    // The same network twice: one gets the drags, the other none.
    EditorNetwork net, untouched;
    auto e = net.editorAs<control::xy_editor> ("xy");
    ASSERT_NE (e, nullptr);
    auto* node = net["xy"];
    const auto x0 = valueOf (node, "X"), y0 = valueOf (node, "Y");

    // 50 x 60 (a pad 20 x 20), and the sizes at the edge: a pad of 24.
    for (const auto size : { juce::Point<int> (50, 60), juce::Point<int> (54, 210), juce::Point<int> (200, 64), juce::Point<int> (0, 0) })
    {
        e->setSize (size.x, size.y);

        for (const auto to : { juce::Point<float> (13.0f, 13.0f), juce::Point<float> (40.0f, 2.0f), juce::Point<float> (0.0f, 0.0f) })
            pressAndDrag (*e, { 1.0f, 1.0f }, to, true);

        EXPECT_EQ (valueOf (node, "X"), x0) << size.toString();
        EXPECT_EQ (valueOf (node, "Y"), y0) << size.toString();
    }

    for (int block = 0; block < 4; ++block)
    {
        // Both networks render the same number of blocks in the same order, so that what they
        // carry from block to block stays comparable and the samples can be compared exactly.
        const auto dragged = renderHalf (net);
        const auto plain = renderHalf (untouched);
        ASSERT_TRUE (allFinite (dragged));

        for (int c = 0; c < dragged.getNumChannels(); ++c)
            for (int i = 0; i < dragged.getNumSamples(); ++i)
                ASSERT_EQ (dragged.getSample (c, i), plain.getSample (c, i)) << block << " " << c << " " << i;
    }
}

//==============================================================================
TEST (ValueNodeEditors, EachFaderCurveBuilderDrawsItsOutputsFadeFunction)
{
    EditorNetwork net;
    auto& xf = net.net.object<control::xfader_node> ("xfader");
    const auto& builders = control::getFaderCurveBuilders();

    for (const auto* mode : { "Linear", "Cosine", "Harmonics", "Switch" })
    {
        net["xfader"]->setPropertyValue ("Mode", mode);
        net["xfader"]->setPropertyValue ("NumParameters", 8);
        ASSERT_EQ (xf.getParameter().getNumOutputs(), 8);
        // Read after "Mode" is set, since the index belongs to the mode now in use.
        const auto modeIndex = xf.fader.getModeIndex();

        for (int k = 0; k < 8; ++k)
        {
            SCOPED_TRACE (juce::String (mode) + " output " + juce::String (k));
            const auto path = builders[(size_t) k] (xf);
            std::vector<juce::Point<float>> points;
            int closes = 0;

            for (juce::Path::Iterator it (path); it.next();)
            {
                // A close element carries no point of its own, so it is counted apart from the
                // coordinates.
                if (it.elementType == juce::Path::Iterator::closePath)
                    ++closes;
                else
                    points.push_back ({ it.x1, it.y1 });
            }

            // A start point on the base line, 256 curve points and an end point on the base line:
            // 1 + 256 + 1 = 258. Curve point i is therefore at index i + 1.
            ASSERT_EQ (points.size(), (size_t) 258);
            EXPECT_EQ (closes, 1);
            EXPECT_EQ (points.front(), juce::Point<float> (0.0f, 0.0f));
            EXPECT_EQ (points.back(), juce::Point<float> (255.0f, 0.0f));

            for (int i = 0; i < 256; ++i)
            {
                const auto x = i / 256.0;
                ASSERT_EQ (points[(size_t) i + 1].x, (float) i);
                // The gain is negated because y grows downwards on screen. Position i stands for i
                // / 256, so the last point is at 255 / 256 and not at 1.
                ASSERT_EQ (points[(size_t) i + 1].y, (float) -faders::dynamic::getFadeValue (modeIndex, k, 8, x)) << i;
                ASSERT_EQ (points[(size_t) i + 1].y, (float) -xf.fader.getGain (k, 8, x)) << "the node's own gain at " << i;
            }
        }
    }

    // One output in "Linear": straight from 1 down to 0.
    net["xfader"]->setPropertyValue ("Mode", "Linear");
    net["xfader"]->setPropertyValue ("NumParameters", 1);
    const auto line = builders[0] (xf);
    // Starts at -1 so that the start point is skipped and i is 0 at the first curve point. The end
    // point and the close come at 256 and 257 and are skipped too. At i = 128 the expected y is
    // -0.5.
    int i = -1;

    for (juce::Path::Iterator it (line); it.next(); ++i)
    {
        if (i >= 0 && i < 256)
        {
            EXPECT_NEAR (it.y1, -(1.0f - i / 256.0f), 1.0e-6f) << i;
        }
    }
}

} // namespace nodalis::test
