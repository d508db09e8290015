// The script slider pack's wrapper: its editor on the component's data, the
// properties it hands to the editor and the data (range, step, switches,
// modes, colours, tooltip, bar widths), the range a module owns, a range
// whose end lies below its start, and the script look-and-feel it draws
// through.

#include "modules/generators/BasicGenerators.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "scripting/content/components/controls/ScriptSliderPack.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "tests/ui/interface/ControlWrapperSupport.h"
#include "ui/interface/controls/SliderPackWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vantor::test
{

using ScriptCreatedComponentWrappers::SliderPackWrapper;

namespace
{
// The position (10, 20) and the size 160 x 100 are part of what the tests check: bar bounds and
// drag positions below are worked out from them.
struct SliderPackWrapperFixture : public WrapperFixture
{
    explicit SliderPackWrapperFixture (const juce::String& settings = {})
        : WrapperFixture ("const var P = TestContent.add(\"ScriptSliderPack\", \"P\", 10, 20);\n"
                          "P.set(\"width\", 160); P.set(\"height\", 100);\n" + settings)
    {
    }

    SliderPackWrapper& packWrapper() { return *wrapper<SliderPackWrapper> ("P"); }
    SliderPack& pack() { return *widget<SliderPack> ("P"); }
    ScriptingApi::Content::ScriptSliderPack& scriptPack() { return component<ScriptingApi::Content::ScriptSliderPack> ("P"); }
    // Looks the data up on each call, because connecting the pack to a module exchanges it. A
    // reference kept from before the connection would still mean the component's own data.
    SliderPackData& data() { return *dynamic_cast<SliderPackData*> (scriptPack().getCurrentData()); }

    // Builds an event on the pack itself, with the mouse-down position and time equal to the
    // current ones, one click and no drag flagged.
    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &pack(),
                                 &pack(), now, at, now, 1, false);
    }

    // Runs the message loop and the content's update ticks until the
    // condition holds (5 s at most).
    bool settle (std::function<bool()> condition)
    {
        // The tick runs before the condition is tested, so a property change delivered by it is
        // seen in the same round.
        return pumpUntil ([&] { module.tickUpdates(); return condition(); });
    }

    // A press and a drag to `to`, released there.
    void drawFrom (juce::Point<float> from, juce::Point<float> to)
    {
        // The handlers are called directly, so the gesture needs no window and no real mouse. The
        // release carries no modifiers because the button is up by then.
        pack().mouseDown (event (from, juce::ModifierKeys::leftButtonModifier));
        pack().mouseDrag (event (to, juce::ModifierKeys::leftButtonModifier));
        pack().mouseUp (event (to, {}));
    }
};
} // namespace

TEST (ScriptSliderPackWrapper, TheEditorShowsTheComponentsDataWithItsSwitchesModesAndColours)
{
    SliderPackWrapperFixture f ("P.set(\"sliderAmount\", 8);\nP.set(\"stepSequencerMode\", true);\nP.set(\"mouseUpCallback\", true);\n"
                                "P.set(\"flashActive\", false);\nP.set(\"showValueOverlay\", false);\nP.set(\"tooltip\", \"Steps\");\n"
                                "P.set(\"bgColour\", 0xFF102030);\nP.set(\"itemColour\", 0xFF405060);\n"
                                "P.set(\"itemColour2\", 0xFF708090);\nP.set(\"textColour\", 0xFFA0B0C0);\n");
    ASSERT_NE (f.wrapper<SliderPackWrapper> ("P"), nullptr);
    auto& pack = f.pack();

    // Comparing addresses shows that the editor works on the component's data itself and not on a
    // copy.
    EXPECT_EQ (pack.getData(), &f.data());
    EXPECT_EQ (pack.getName(), "P");
    EXPECT_EQ (pack.getBounds(), juce::Rectangle<int> (10, 20, 160, 100));
    EXPECT_EQ (pack.getNumSliders(), 8);
    EXPECT_TRUE (pack.isStepSequencerMode());
    EXPECT_TRUE (pack.isCallbackOnMouseUp());
    EXPECT_FALSE (f.data().isFlashActive());
    EXPECT_FALSE (f.data().isValueOverlayShown());
    EXPECT_EQ (pack.getTooltip(), "Steps");

    EXPECT_EQ (pack.findColour (juce::Slider::backgroundColourId), juce::Colour (0xFF102030));
    EXPECT_EQ (pack.findColour (juce::Slider::thumbColourId), juce::Colour (0xFF405060));
    EXPECT_EQ (pack.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xFF708090));
    EXPECT_EQ (pack.findColour (juce::Slider::trackColourId), juce::Colour (0xFFA0B0C0));
    // The bars hold colours of their own, so finding the colour on the pack doesn't prove that a
    // bar has it.
    EXPECT_EQ (pack.getSlider (3)->findColour (juce::Slider::thumbColourId), juce::Colour (0xFF405060)) << "copied to the bars";

    // Later changes reach the editor, the background colour too.
    f.run ("P.set(\"bgColour\", 0xFF000001);\nP.set(\"stepSequencerMode\", false);\nP.set(\"flashActive\", true);");
    ASSERT_TRUE (f.settle ([&] { return ! pack.isStepSequencerMode(); })) << "the property changes";
    // Waits separately for the colour, as the step sequencer switch may arrive in an earlier round
    // than the background.
    EXPECT_TRUE (f.settle ([&] { return pack.findColour (juce::Slider::backgroundColourId) == juce::Colour (0xFF000001); }));
    EXPECT_EQ (pack.getSlider (0)->findColour (juce::Slider::backgroundColourId), juce::Colour (0xFF000001));
    EXPECT_TRUE (f.data().isFlashActive());
}

TEST (ScriptSliderPackWrapper, TheRangeAndStepReachTheDataAndAMaxBelowMinWritesMinOnly)
{
    SliderPackWrapperFixture f ("P.set(\"min\", -1.0);\nP.set(\"max\", 1.0);\nP.set(\"stepSize\", 0.5);\n");
    auto& pack = f.pack();

    EXPECT_EQ (f.data().getRange(), juce::Range<double> (-1.0, 1.0));
    EXPECT_EQ (f.data().getStepSize(), 0.5);
    EXPECT_EQ (pack.getSlider (0)->getMinimum(), -1.0);
    EXPECT_EQ (pack.getSlider (0)->getInterval(), 0.5);

    // The maximum 0.2 lies below the minimum 0.4, so the data takes the minimum for both ends and
    // its range becomes 0.4 to 0.4, with no length. The bars can't place a value on such a range
    // and use 0.4 to 0.41 instead.
    f.run ("P.set(\"min\", 0.4);\nP.set(\"max\", 0.2);");
    ASSERT_TRUE (f.settle ([&] { return pack.getSlider (0)->getMinimum() == 0.4; })) << "the new range on the bars";
    EXPECT_EQ (f.data().getRange(), juce::Range<double> (0.4, 0.4));
    EXPECT_DOUBLE_EQ (pack.getSlider (0)->getMaximum(), 0.41) << "the bars draw over a widened range";

    // With 16 bars on 160 pixels each bar takes 10, so a drag from x = 5 to x = 155 runs from the
    // first bar to the last, and from the top edge to the bottom one.
    f.drawFrom ({ 5.0f, 0.0f }, { 155.0f, 100.0f });

    for (int i = 0; i < f.data().getNumSliders(); ++i)
    {
        EXPECT_TRUE (std::isfinite (f.data().getValue (i))) << i;
        // The widened range is for drawing: a bar may reach 0.41, but what is stored has to stay
        // at 0.4.
        EXPECT_FLOAT_EQ (f.data().getValue (i), 0.4f) << i;
    }
}

TEST (ScriptSliderPackWrapper, APackConnectedToAModuleLeavesTheRangeToTheModule)
{
    SliderPackWrapperFixture f;
    // The synth and its modulator are put in place before the script runs, since "processorId"
    // names the module "Array" and the connection needs it to exist.
    auto* sine = new SineSynth (&f.mc, "Sine", 2);
    f.mc.getRootChain()->getHandler()->add (sine, nullptr);
    sine->getGainChain()->getHandler()->add (new ArrayModulator (&f.mc, "Array", 2, Modulation::GainMode), nullptr);

    f.run ("P.set(\"processorId\", \"Array\");\nP.set(\"min\", 5.0);\nP.set(\"max\", 9.0);\nP.set(\"stepSize\", 1.0);");
    auto& sp = f.scriptPack();
    ASSERT_NE (sp.getConnectedProcessor(), nullptr);
    // The script side is connected first; the editor moves to the module's data later, while the
    // updates are ticked.
    ASSERT_TRUE (f.settle ([&] { return f.pack().getData() == sp.getCurrentData(); })) << "the editor on the module's pack";
    ASSERT_NE (f.pack().getData(), sp.getOwnData());

    // The module sets its range; the wrapper's range update keeps it, while
    // it would write the component's for the component's own pack.
    auto* moduleData = f.pack().getData();
    moduleData->setRange (-24.0, 24.0, 0.1);

    // Sends the three range properties one by one with the component's values 5, 9 and 1. None of
    // them may replace the module's range of -24 to 24 or its step of 0.1.
    for (const int id : { (int) ScriptComponent::min, (int) ScriptComponent::max, (int) ScriptingApi::Content::ScriptSliderPack::stepSize })
        f.packWrapper().updateComponent (id, sp.getPropertyValue (id));

    EXPECT_EQ (moduleData->getRange(), juce::Range<double> (-24.0, 24.0));
    EXPECT_DOUBLE_EQ (moduleData->getStepSize(), 0.1);

    auto* own = dynamic_cast<SliderPackData*> (sp.getOwnData());
    ASSERT_NE (own, nullptr);
    // The own pack gets a range that differs from the component's, so the change to 5 to 9 checked
    // below must come from updateRange().
    own->setRange (-24.0, 24.0, 0.1);
    f.run ("P.set(\"processorId\", \"\");");
    ASSERT_TRUE (f.settle ([&] { return f.pack().getData() == own; })) << "back on the own pack";
    // The counterpart to the loop above: given the component's own data, the same update does
    // write the component's range and step.
    f.packWrapper().updateRange (own);
    EXPECT_EQ (own->getRange(), juce::Range<double> (5.0, 9.0));
    EXPECT_DOUBLE_EQ (own->getStepSize(), 1.0);
}

TEST (ScriptSliderPackWrapper, ANonFiniteStoredValueShowsAsZero)
{
    SliderPackWrapperFixture f;
    // The buffer's 16 samples match the pack's default number of bars. Values are written into it
    // before the swap, so the NaN gets into the data without passing through a call that sets a
    // single value.
    VariantBuffer::Ptr b = new VariantBuffer (16);
    b->getSampleData()[2] = std::numeric_limits<float>::quiet_NaN();
    b->getSampleData()[3] = 0.75f;
    f.data().swapData (juce::var (b.get()));

    // Updating the range also brings the bars up to date with the stored values. The NaN at index
    // 2 must show as 0, while its neighbour keeps 0.75, a number that a float holds exactly.
    f.packWrapper().updateRange (&f.data());
    EXPECT_EQ (f.pack().getSlider (2)->getValue(), 0.0);
    EXPECT_EQ (f.pack().getSlider (3)->getValue(), 0.75);
}

TEST (ScriptSliderPackWrapper, ANewWidthArrayLaysThePackOutAgain)
{
    SliderPackWrapperFixture f ("P.set(\"sliderAmount\", 4);\n");
    // Without a width array the bars share the width evenly: 160 / 4 = 40 pixels each, so bar 1
    // starts at x = 40 and is 39 wide, one pixel being left as a gap.
    EXPECT_EQ (f.pack().getSlider (1)->getBounds(), juce::Rectangle<int> (40, 0, 39, 100));

    f.run ("P.setWidthArray([0.0, 0.1, 0.2, 0.5, 1.0]);");
    // Four bars need five entries, as the array lists edges from 0 to 1 and not widths. Bar 1 runs
    // from 0.1 x 160 = 16 to 0.2 x 160 = 32, and bar 3 from 80 to 160.
    ASSERT_TRUE (f.settle ([&] { return f.pack().getSliderWidths().size() == 5; })) << "the component's change message";
    EXPECT_EQ (f.pack().getSlider (1)->getBounds(), juce::Rectangle<int> (16, 0, 16, 100));
    EXPECT_EQ (f.pack().getSlider (3)->getBounds(), juce::Rectangle<int> (80, 0, 80, 100));
}

TEST (ScriptSliderPackWrapper, ALocalScriptLookAndFeelDrawsThePack)
{
    SliderPackWrapperFixture f ("const var laf = Content.createLocalLookAndFeel();\n"
                                "laf.registerFunction(\"drawSliderPackBackground\", function(g, obj) { g.fillAll(0xFF00FF00); });\n"
                                "P.setLocalLookAndFeel(laf);\n");
    auto& pack = f.pack();
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LocalLaf*> (&pack.getLookAndFeel()), nullptr);
    // Both sides are the same object seen through different base classes: the pack must draw
    // through the script's look-and-feel and not through one it keeps itself.
    EXPECT_EQ (&pack.getPackLookAndFeel(), dynamic_cast<SliderPack::LookAndFeelMethods*> (&pack.getLookAndFeel()));
    // The script set no amount, so 16 is the default, and it has to survive when the bars are made
    // again.
    EXPECT_EQ (pack.getNumSliders(), 16) << "the bars made again for it";

    // Without one the pack keeps its own.
    SliderPackWrapperFixture plain;
    EXPECT_NE (dynamic_cast<SliderPack::SliderLookAndFeel*> (&plain.pack().getLookAndFeel()), nullptr);
}

} // namespace vantor::test
