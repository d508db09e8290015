// The editors of the control nodes inside their node component: the pma
// gauge, the tempo display and the transport display, each made through
// its node's installed factory.

#include "nodes/control/ClockNodes.h"
#include "nodes/control/editors/ControlEditors.h"
#include "nodes/control/MultiLogic.h"
#include "nodes/network/NodeParameter.h"
#include "frontend/controller/ControlledObject.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nodalis::test
{
namespace
{

// The caller owns the returned component. The cast is to a reference, so a node that is not a
// WrapperNode throws std::bad_cast instead of yielding an empty editor; n must not be null.
std::unique_ptr<juce::Component> editorOf (NodeBase* n)
{
    return std::unique_ptr<juce::Component> (dynamic_cast<WrapperNode&> (*n).createExtraComponent());
}

// Works for nodes that have parameters with all three names, here the pma and pma_unscaled types;
// the parameter pointers are used unchecked.
void setValues (NodeBase& n, double v, double m, double a)
{
    n.getParameterFromName ("Value")->setValueSync (v);
    n.getParameterFromName ("Multiply")->setValueSync (m);
    n.getParameterFromName ("Add")->setValueSync (a);
}

// The image is created cleared, so a pixel the component leaves alone reads back with alpha 0. The
// "no dot" and "corner empty" checks rely on this. The component needs a size before it is
// painted.
juce::Image paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Every point of the path is a number.
bool isFinitePath (const juce::Path& p)
{
    // next() has to run before the coordinates are read, as it loads the element they belong to.
    // An empty path counts as finite.
    for (juce::Path::Iterator i (p); i.next();)
        for (float v : { i.x1, i.y1, i.x2, i.y2, i.x3, i.y3 })
            if (! std::isfinite (v))
                return false;

    return true;
}

// A parent that gives its children the controller.
struct ControllerPanel : public juce::Component,
                         public vantor::ControlledObject
{
    explicit ControllerPanel (vantor::MainController* mc) : vantor::ControlledObject (mc) {}
};

// Sends the play state through the controller's own transport callback. A display shows the change
// once its timerCallback() has run, so callers tick it afterwards.
void setTransport (vantor::MainController& mc, bool playing)
{
    juce::AudioPlayHead::CurrentPositionInfo info;
    info.isPlaying = playing;
    mc.handleTransportCallbacks (info, {});
}

// Equal within the rounding of premultiplied pixels.
bool nearColour (juce::Colour a, juce::Colour b)
{
    // Alpha must match exactly, the colour channels within 3. At alpha 0xcc (204) one step of a
    // stored premultiplied channel is 255 / 204 = 1.25 steps after reading back, so exact equality
    // would be too strict. The uint8 channels are promoted to int, so the differences can be
    // negative before std::abs.
    return a.getAlpha() == b.getAlpha() && std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
           && std::abs (a.getBlue() - b.getBlue()) <= 3;
}

} // namespace

//==============================================================================
TEST (ControlEditors, TheGaugeShowsTheRecordsPositionsAndDots)
{
    // The inputs of a row, then the three expected gauge positions in 0 ... 1 and the ARGB colours
    // of the two dots.
    struct Case
    {
        const char* type;
        double v, m, a;
        double scaled, output, input;
        juce::uint32 addDot, multiplyDot;
    };

    // Positions are limited to 0 ... 1: 1.0 * 1.0 + 0.5 = 1.5 gives the output 1.0, and 0.5 * -1.0
    // = -0.5 gives scaled 0.0. A dot has alpha 0xcc when its parameter changes the signal (Add not
    // 0, Multiply not 1) and 0x29 when it is neutral.
    const Case cases[] = {
        { "pma", 0.5, 1.0, 0.0, 0.5, 0.5, 0.5, 0x29f0ffb2, 0x29b2ffff },
        { "pma", 1.0, 1.0, 0.5, 1.0, 1.0, 1.0, 0xccf0ffb2, 0x29b2ffff },
        { "pma_unscaled", 0.5, -1.0, 0.0, 0.0, 0.0, 0.5, 0x29f0ffb2, 0xccb2ffff },
        { "pma_unscaled", 0.5, 1.0, 0.8, 0.5, 1.0, 0.5, 0xccf0ffb2, 0x29b2ffff },
    };

    for (bool polyphonic : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.v) + ", " + juce::String (c.m) + ", " + juce::String (c.a)
                          + (polyphonic ? ", 256 voices" : ", 1 voice"));
            // A new network for each row, so no parameter value carries over from the row before.
            // It is declared ahead of the node and the editor and is therefore destroyed after
            // them.
            LibraryNetwork net (polyphonic);
            auto n = net.create<control::Factory> (juce::String ("control.") + c.type);
            ASSERT_NE (n, nullptr);
            auto editor = editorOf (n.get());
            auto* gauge = dynamic_cast<control::ModulationGaugeBase*> (editor.get());
            ASSERT_NE (gauge, nullptr);

            // The values are set after the editor was made and without a timer tick, so getState()
            // has to read the node's current values.
            setValues (*n, c.v, c.m, c.a);
            const auto s = gauge->getState();
            ASSERT_TRUE (s.hasSource);
            EXPECT_DOUBLE_EQ (s.scaled, c.scaled);
            EXPECT_DOUBLE_EQ (s.output, c.output);
            EXPECT_DOUBLE_EQ (s.input, c.input);
            EXPECT_EQ (s.addDot.getARGB(), c.addDot);
            EXPECT_EQ (s.multiplyDot.getARGB(), c.multiplyDot);
        }
    }

    // A position 0.5 lies at 12 o'clock; the ends at -2.5 and 2.5.
    EXPECT_FLOAT_EQ (control::ModulationGaugeBase::angleOf (0.5), 0.0f);
    // With the 12 o'clock check above, these fit -2.5 + 5 * position: 0.0 gives -2.5, 0.5 gives 0
    // and 1.0 gives 2.5.
    EXPECT_FLOAT_EQ (control::ModulationGaugeBase::angleOf (0.0), -2.5f);
    EXPECT_FLOAT_EQ (control::ModulationGaugeBase::angleOf (1.0), 2.5f);
    // A NaN position is drawn at the start of the arc; passed on, it would make the path's
    // coordinates NaN too.
    EXPECT_FLOAT_EQ (control::ModulationGaugeBase::angleOf (std::numeric_limits<double>::quiet_NaN()), -2.5f);
}

TEST (ControlEditors, TheGaugeLabelsFollowTheStoredValueRangeAndStayNumbers)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        double start, end, step;
        const char* labels[3];
    };

    // The labels are the start, the middle and the end of the range, with decimals taken from the
    // step: 0.01 gives two, so 0 ... 10 reads "0.00", "5.00", "10.00". A step of 0 or below falls
    // back to one decimal, and a NaN start to the labels of 0 ... 1.
    const Case cases[] = {
        { 0.0, 10.0, 0.01, { "0.00", "5.00", "10.00" } },
        { 0.0, 1.0, 0.0, { "0.0", "0.5", "1.0" } },
        { 3.0, 3.0, 0.0, { "3.0", "3.0", "3.0" } },
        { 0.0, 1.0, -1.0, { "0.0", "0.5", "1.0" } },
        { nan, 1.0, 0.1, { "0.0", "0.5", "1.0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " ... " + juce::String (c.end) + " step " + juce::String (c.step));
        LibraryNetwork net (false);
        auto n = net.create<control::Factory> ("control.pma");
        auto editor = editorOf (n.get());
        auto& gauge = dynamic_cast<control::ModulationGaugeBase&> (*editor);

        auto tree = n->getParameterFromName ("Value")->getTreeWithValue();
        // The range is written straight into the parameter's tree, after the editor exists, so
        // that the gauge is also confronted with ranges such as 3 ... 3 or a NaN start.
        tree.setProperty ("MinValue", c.start, nullptr);
        tree.setProperty ("MaxValue", c.end, nullptr);
        tree.setProperty ("StepSize", c.step, nullptr);
        // In the row 3 ... 3 the value 0.5 meets a range of no width, where a plain (value -
        // start) / (end - start) would divide by zero.
        setValues (*n, 0.5, 1.0, 0.0);

        const auto s = gauge.getState();

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (s.labels[(size_t) i], c.labels[i]) << i;

        // All three positions have to stay usable for drawing, whatever the range in the tree is.
        for (double p : { s.scaled, s.output, s.input })
            EXPECT_TRUE (std::isfinite (p) && p >= 0.0 && p <= 1.0) << p;

        const auto centre = gauge.getCentre();

        // The pairs are spans between gauge positions. With Multiply 1 and Add 0 the scaled and
        // the output position can coincide, which makes the first arc one of no length; that must
        // still give finite points.
        for (const auto& [from, to] : { std::pair { s.scaled, s.output }, std::pair { 0.0, s.output }, std::pair { 0.0, s.input } })
            EXPECT_TRUE (isFinitePath (control::ModulationGaugeBase::createArc (centre, 42.5f, from, to)));
    }

    // One decimal is the minimum: a step of 1.0, of 0 or of NaN gives 1, while 0.001 gives 3.
    EXPECT_EQ (control::ModulationGaugeBase::getNumDecimals (0.0), 1);
    EXPECT_EQ (control::ModulationGaugeBase::getNumDecimals (nan), 1);
    EXPECT_EQ (control::ModulationGaugeBase::getNumDecimals (0.001), 3);
    EXPECT_EQ (control::ModulationGaugeBase::getNumDecimals (1.0), 1);
}

TEST (ControlEditors, TheGaugeLayoutPutsTheCableCircleOnItsCentre)
{
    LibraryNetwork net (false);
    auto n = net.create<control::Factory> ("control.pma");
    auto editor = editorOf (n.get());
    auto& gauge = dynamic_cast<control::ModulationGaugeBase&> (*editor);

    EXPECT_EQ (gauge.getBounds(), juce::Rectangle<int> (0, 0, 300, 120));
    EXPECT_EQ (gauge.getCentre(), juce::Point<float> (150.0f, 65.0f));
    // The offset counts from the bottom edge: 120 - 58 = 62 is the circle's top, and its radius of
    // 3 puts the centre at 65, the gauge's own y. Changing the height or the centre means changing
    // this value as well.
    EXPECT_EQ ((double) gauge.getProperties()["circleOffsetY"], -58.0);
    // No x offset is needed, as the gauge's centre is at half its width, 300 / 2 = 150.
    EXPECT_FALSE (gauge.getProperties().contains ("circleOffsetX"));
    EXPECT_EQ (gauge.getMultiplyDotArea().getCentre(), juce::Point<float> (150.0f, 117.5f));
    EXPECT_EQ (gauge.getAddDotArea().getCentre(), juce::Point<float> (250.0f, 117.5f));

    // The circle the graph draws, 6 x 6 at (w / 2 - 3 + x, h + y), is
    // centred on the gauge.
    EXPECT_EQ (juce::Rectangle<float> (150.0f - 3.0f, 120.0f - 58.0f, 6.0f, 6.0f).getCentre(), gauge.getCentre());

    // Rest, hover and press each have their own shade; the pressed row has the mouse over the
    // gauge as well.
    struct Case { bool over, down; juce::uint32 colour; };

    for (const auto& c : { Case { false, false, 0xff4f4f4f }, Case { true, false, 0xff575757 }, Case { true, true, 0xff606060 } })
        EXPECT_EQ (control::ModulationGaugeBase::getBackgroundColour (c.over, c.down).getARGB(), c.colour) << c.over << c.down;

    // The background arc at rest: its top at (150, 65 - 42.5).
    EXPECT_EQ (paint (gauge).getPixelAt (150, 23).getARGB(), 0xff4f4f4fu);
}

TEST (ControlEditors, AGaugeOfAnotherNodeTypeHasNoSourceAndDrawsOnlyItsBackground)
{
    LibraryNetwork net (false);
    auto tempo = net.create<control::Factory> ("control.tempo_sync");
    // The pointer goes first to the node's concrete type and then up to mothernode, so that the
    // compiler can apply any offset between the object and its base. The template argument 1
    // belongs to the network made without polyphony.
    auto* object = static_cast<mothernode*> (static_cast<control::tempo_sync<1>*> (opaqueNodeOf (tempo.get()).getObjectPtr()));

    // The factory is called directly instead of through editorOf(), because the node's installed
    // factory would make the tempo display. This pairs a pma gauge with an object of a different
    // type.
    std::unique_ptr<juce::Component> editor (control::pma_editor<control::multilogic::pma>::createExtraComponentForObject (*tempo, object, nullptr));
    auto& gauge = dynamic_cast<control::pma_editor<control::multilogic::pma>&> (*editor);
    EXPECT_FALSE (gauge.hasSource());
    EXPECT_FALSE (gauge.getState().hasSource);

    // Painting must work without a source. The pixel (150, 23) lies on the top of the background
    // arc; the other two lie in the middle label's and the multiply dot's places and must stay
    // transparent.
    const auto image = paint (gauge);
    EXPECT_EQ (image.getPixelAt (150, 23).getARGB(), 0xff4f4f4fu) << "the background arcs";
    EXPECT_EQ (image.getPixelAt (150, 108).getAlpha(), 0) << "no label, no dot";
    EXPECT_EQ (image.getPixelAt (150, 117).getAlpha(), 0) << "no multiply dot";
}

TEST (ControlEditors, AGaugeWhoseNodeWentDrawsOnlyItsBackground)
{
    for (const auto* type : { "control.pma", "control.pma_unscaled" })
    {
        SCOPED_TRACE (type);
        LibraryNetwork net (true);
        auto n = net.create<control::Factory> (type);
        auto editor = editorOf (n.get());
        auto& gauge = dynamic_cast<control::ModulationGaugeBase&> (*editor);
        setValues (*n, 1.0, 1.0, 0.5);
        ASSERT_TRUE (gauge.getState().hasSource);
        // Add is 0.5, so the dot is drawn brightly around (250, 117.5). Seeing it here proves that
        // the pixel is the right one; otherwise the check for alpha 0 below could pass by missing
        // the dot.
        EXPECT_NE (paint (gauge).getPixelAt (250, 117).getAlpha(), 0) << "the add dot while the node lives";

        // Drops the test's reference while the editor stays alive. The gauge must not keep the
        // node alive itself, and it has to notice the loss at once, before its next tick.
        n = nullptr;
        EXPECT_FALSE (gauge.getState().hasSource);
        // A tick after the node has gone must pass without touching it.
        gauge.timerCallback();
        const auto image = paint (gauge);
        EXPECT_EQ (image.getPixelAt (150, 23).getARGB(), 0xff4f4f4fu) << "the background arcs";
        EXPECT_EQ (image.getPixelAt (250, 117).getAlpha(), 0) << "no add dot";
    }
}

//==============================================================================
TEST (ControlEditors, TheTempoDisplayShowsTheDurationAndBlinksOncePerDuration)
{
    LibraryNetwork net (false);
    auto n = net.create<control::Factory> ("control.tempo_sync");
    auto editor = editorOf (n.get());
    auto* display = dynamic_cast<control::TempoDisplay*> (editor.get());
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (display->hasSource());

    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (0, 0, 200, 40));
    EXPECT_EQ (display->getTextArea(), juce::Rectangle<float> (34.0f, 6.0f, 132.0f, 28.0f));
    EXPECT_EQ (display->getLightArea(), juce::Rectangle<float> (172.0f, 12.0f, 16.0f, 16.0f));

    juce::uint32 now = 1000;
    // Time stands still except where the test advances now, and the ticks are called by hand, so
    // the blinking does not depend on the real timer.
    display->setClock ([&now] { return now; });

    // The toggles over ticks 1 ... count of 30 ms.
    const auto toggles = [&] (int count)
    {
        // Tick numbers start at 1 in every call, but the clock and the light carry on from the
        // previous call.
        std::vector<int> ticks;

        for (int i = 1; i <= count; ++i)
        {
            const auto before = display->isLightOn();
            now += 30;
            display->timerCallback();

            if (display->isLightOn() != before)
                ticks.push_back (i);
        }

        return ticks;
    };

    n->getParameterFromName ("Tempo")->setValueSync (10.0); // "1/4"
    n->getParameterFromName ("Enabled")->setValueSync (1.0);
    // 16 ticks are 480 ms and 17 are 510 ms, so the light first changes at tick 17. Each wait
    // starts anew at the last change, which gives 34 and 51; a fixed grid of 500 ms would have
    // given tick 50 for the third, at 1500 ms.
    EXPECT_EQ (toggles (51), (std::vector<int> { 17, 34, 51 }));
    EXPECT_EQ (display->getText(), "500 ms");

    n->getParameterFromName ("Enabled")->setValueSync (0.0);
    // With Enabled at 0 the duration comes from UnsyncedTime. 20 ms is shorter than a tick of 30
    // ms, so the light changes on every tick, once per tick at most.
    n->getParameterFromName ("UnsyncedTime")->setValueSync (20.0);
    EXPECT_EQ (toggles (4), (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ (display->getText(), "20 ms");

    // A duration of 0 shows "0 ms" and leaves the light as it is.
    n->getParameterFromName ("UnsyncedTime")->setValueSync (0.0);
    // Any elapsed time reaches a duration of 0, so without a case of its own the light would
    // flicker on every tick. The text still has to follow the parameter.
    const auto light = display->isLightOn();
    EXPECT_TRUE (toggles (5).empty());
    EXPECT_EQ (display->isLightOn(), light);
    EXPECT_EQ (display->getText(), "0 ms");
}

TEST (ControlEditors, TheTempoDisplayDrawsInTheNodesColourAndKeepsItsLastStateWhenTheNodeGoes)
{
    LibraryNetwork net (false);
    auto n = net.create<control::Factory> ("control.tempo_sync");
    auto editor = editorOf (n.get());
    auto& display = dynamic_cast<control::TempoDisplay&> (*editor);

    juce::uint32 now = 0;
    display.setClock ([&now] { return now; });
    n->getParameterFromName ("Enabled")->setValueSync (1.0);
    n->getParameterFromName ("Tempo")->setValueSync (10.0);
    // 600 ms exceed the quarter's 500 ms, so a single tick turns the light on and loads the text
    // that is checked after the node has gone.
    now += 600;
    display.timerCallback();
    ASSERT_TRUE (display.isLightOn());

    // The light's outline (x 172 ... 174) and its filled inside (176 ... 184).
    EXPECT_EQ (display.getColour().getARGB(), 0xffaaaaaau);
    // Both pixels are at the light's middle height, y = 20. The inside is filled because the light
    // is on.
    EXPECT_EQ (paint (display).getPixelAt (173, 20).getARGB(), 0xffaaaaaau);
    EXPECT_EQ (paint (display).getPixelAt (180, 20).getARGB(), 0xffaaaaaau);

    // The cast to int64 keeps the colour positive; 0xff336699 does not fit a signed 32-bit
    // integer. The new colour shows without a tick.
    n->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) 0xff336699, nullptr);
    EXPECT_EQ (display.getColour().getARGB(), 0xff336699u);
    EXPECT_EQ (paint (display).getPixelAt (173, 20).getARGB(), 0xff336699u);

    // The node goes: the display keeps what it showed, ticks read nothing.
    n = nullptr;
    EXPECT_FALSE (display.hasSource());
    // Far more than 500 ms pass, so a display that kept blinking would switch its light off at
    // this tick.
    now += 10000;
    display.timerCallback();
    EXPECT_TRUE (display.isLightOn());
    EXPECT_EQ (display.getText(), "500 ms");
    // Unlike the light and the text, the colour is not kept: without a node it returns to the
    // default grey.
    EXPECT_EQ (display.getColour().getARGB(), 0xffaaaaaau);
    EXPECT_EQ (paint (display).getPixelAt (180, 20).getARGB(), 0xffaaaaaau);
}

//==============================================================================
TEST (ControlEditors, TheTransportDisplayFollowsTheControllersTransportWithinOneTick)
{
    for (const auto* type : { "control.transport", "control.ppq" })
    {
        SCOPED_TRACE (type);
        // Declared first in the loop, so the controller outlives the panel and the display that
        // use it.
        vantor::test::TestMainController mc;
        LibraryNetwork net (false);
        auto n = net.create<control::Factory> (type);
        auto editor = editorOf (n.get());
        auto* display = dynamic_cast<control::TransportDisplay*> (editor.get());
        ASSERT_NE (display, nullptr);

        EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (0, 0, 128, 32));
        EXPECT_EQ (display->getIconArea(), juce::Rectangle<float> (4.0f, 4.0f, 24.0f, 24.0f));
        // The handle takes the width the icon leaves free: 32 + 96 = 128.
        EXPECT_EQ (display->getDragHandle().getBounds(), juce::Rectangle<int> (32, 0, 96, 32));

        // The display finds its controller through its parent, so it has to be inside the panel
        // before the first tick.
        ControllerPanel panel (&mc);
        // The panel does not take ownership; editor still deletes the display.
        panel.addAndMakeVisible (*display);

        // "Stop" fills the icon's square, "Start" is a triangle pointing
        // right, empty at the square's top right corner.
        const auto cornerFilled = [&] { return paint (*display).getPixelAt (26, 6).getAlpha() > 0; };

        // Sets the stopped state as the starting point, so the change to playing below is a real
        // one.
        display->timerCallback();
        EXPECT_FALSE (display->isPlaying());
        EXPECT_TRUE (cornerFilled());

        // The display polls: the new state is expected after the next timerCallback(), not at the
        // moment the controller receives it.
        setTransport (mc, true);
        display->timerCallback();
        EXPECT_TRUE (display->isPlaying());
        EXPECT_FALSE (cornerFilled());
        // (6, 16) is just inside the icon's left edge at half height, where the triangle pointing
        // right is filled. The white is translucent, hence the comparison with a tolerance.
        EXPECT_TRUE (nearColour (paint (*display).getPixelAt (6, 16), juce::Colours::white.withAlpha ((juce::uint8) 0xcc)));

        // The way back is checked too, so an icon that changes once and then sticks would fail.
        setTransport (mc, false);
        display->timerCallback();
        EXPECT_FALSE (display->isPlaying());
        EXPECT_TRUE (cornerFilled());
        // Takes the display out of the panel while both still exist.
        panel.removeChildComponent (display);
    }
}

} // namespace nodalis::test
