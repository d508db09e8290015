// The slider wrapper of the scripted interface: the range a script's
// properties give the widget, sensitivity and tooltip, where the value popup
// goes and in which colours, and the modifier table with the actions a mouse
// event picks.

#include "dialogs/css/components/FlexboxComponent.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/objects/ApiHelpers.h"
#include "tests/ui/interface/ControlWrapperSupport.h"
#include "ui/controls/VaToggleButton.h"
#include "ui/interface/controls/SliderWrapper.h"
#include "ui/lookandfeel/FilmstripLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{

using ScriptCreatedComponentWrappers::SliderWrapper;

namespace
{
// Runs a script that adds the knob S and then the settings given to it, so each test's settings
// string is script code acting on an existing S. Through WrapperFixture the tests then look at two
// ends of the same knob: the slider that the user sees and the wrapper that carries the script's
// properties into it.
struct SliderFixture : public WrapperFixture
{
    // The first script line ends with a line break, so the settings start on a line of their own;
    // an empty string leaves the knob at its defaults.
    explicit SliderFixture (const juce::String& settings)
        : WrapperFixture ("const var S = TestContent.addKnob(\"S\", 10, 10);\n" + settings)
    {
    }

    // Dereferences the lookup at once, so S must exist in the content and its widget must be a
    // VaSlider. The same holds for the wrapper below.
    VaSlider& slider() { return *widget<VaSlider> ("S"); }
    SliderWrapper& sliderWrapper() { return *wrapper<SliderWrapper> ("S"); }
};
} // namespace

TEST (ScriptSliderWrapper, TheRangeFollowsTheScriptsProperties)
{
    // One row is a script fragment and the slider state expected after it. Properties that the
    // fragment does not set stay at the knob's defaults, which is why many rows expect 0 ... 1 in
    // steps of 0.01.
    struct Case
    {
        const char* settings;
        double min, max, interval, skew;
        bool enabled;
        double doubleClickValue; // NaN: none set by the range
    };

    // The marker cannot be an ordinary number, since a row could expect any of those, 0 included.
    // NaN is unequal even to itself, so the loop has to ask std::isnan.
    const auto none = std::nan ("");
    // The skew is the exponent that puts the middle at half the travel: for 0.25 in 0 ... 1 it is
    // log(0.5) / log(0.25) = 0.5, and 0.25 to the power 0.5 is 0.5. A middle of 0 on the lower
    // edge would need log(0), and 2 in 0 ... 1 would give a negative exponent, so both rows expect
    // the neutral skew 1. TempoSync turns the script's -5 ... 40 into 0 ... 23.
    const Case cases[] = {
        // TempoSync keeps within 0 ... 23 in whole steps.
        { "S.set(\"mode\", \"TempoSync\"); S.set(\"min\", -5); S.set(\"max\", 40);", 0.0, 23.0, 1.0, 1.0, true, none },
        // No range: a disabled 0 ... 1 widget; the default still counts.
        { "S.set(\"min\", 3); S.set(\"max\", 3); S.set(\"defaultValue\", 3);", 0.0, 1.0, 0.01, 1.0, false, 3.0 },
        { "S.set(\"stepSize\", 0); S.set(\"defaultValue\", 0.5);", 0.0, 1.0, 0.01, 1.0, false, 0.5 },
        { "S.set(\"min\", -20000000); S.set(\"max\", 1);", 0.0, 1.0, 0.01, 1.0, false, none },
        // A middle strictly inside the range skews it; on or outside it not.
        { "S.set(\"middlePosition\", 0.25);", 0.0, 1.0, 0.01, std::log (0.5) / std::log (0.25), true, none },
        { "S.set(\"min\", 0); S.set(\"max\", 10); S.set(\"stepSize\", 0.5); S.set(\"middlePosition\", 0);", 0.0, 10.0, 0.5, 1.0, true, none },
        { "S.set(\"middlePosition\", 2);", 0.0, 1.0, 0.01, 1.0, true, none },
        { "S.set(\"min\", 2); S.set(\"max\", 8); S.set(\"defaultValue\", 5);", 2.0, 8.0, 0.01, 1.0, true, 5.0 },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture for each row keeps the properties of one row from leaking into the next.
        SliderFixture f (c.settings);
        auto& s = f.slider();
        EXPECT_DOUBLE_EQ (s.getMinimum(), c.min) << c.settings;
        EXPECT_DOUBLE_EQ (s.getMaximum(), c.max) << c.settings;
        EXPECT_DOUBLE_EQ (s.getInterval(), c.interval) << c.settings;
        // The skew is the result of logarithms, so it is compared with a tolerance, unlike the
        // plain range values above.
        EXPECT_NEAR (s.getSkewFactor(), c.skew, 1e-9) << c.settings;
        EXPECT_EQ (s.isEnabled(), c.enabled) << c.settings;

        // Rows with NaN say nothing about the double-click value; the others require that it is
        // both switched on and right, even where the slider is disabled.
        if (! std::isnan (c.doubleClickValue))
        {
            EXPECT_TRUE (s.isDoubleClickReturnEnabled()) << c.settings;
            EXPECT_DOUBLE_EQ (s.getDoubleClickReturnValue(), c.doubleClickValue) << c.settings;
        }
    }
}

TEST (ScriptSliderWrapper, TheSuffixShowsOnlyInLinearMode)
{
    // No mode is set here, so this is the knob's default mode. The second check reads the
    // formatted text, because a stored suffix alone would not prove that the user sees it.
    SliderFixture linear ("S.set(\"suffix\", \" apples\");");
    EXPECT_EQ (linear.slider().getTextValueSuffix(), " apples");
    EXPECT_TRUE (linear.slider().getTextFromValue (0.5).endsWith (" apples"));

    // In decibel mode the unit belongs to the mode: the script's suffix is set after the mode and
    // still does not replace it.
    SliderFixture decibel ("S.set(\"mode\", \"Decibel\"); S.set(\"suffix\", \" apples\");");
    EXPECT_EQ (decibel.slider().getTextValueSuffix(), " dB");
}

TEST (ScriptSliderWrapper, SensitivityAndTheValueInTheTooltip)
{
    // The sensitivity is a whole number of pixels for the full range, so a factor as small as
    // 0.001 has to end at 1 and not at 0.
    SliderFixture fine ("S.set(\"mouseSensitivity\", 0.001);");
    EXPECT_EQ (fine.slider().getMouseDragSensitivity(), 1);

    // The expected value is read from a new slider instead of being written as a number, so the
    // test states only that a factor of 1.0 changes nothing.
    const auto untouched = VaSlider().getMouseDragSensitivity();
    SliderFixture plain ("S.set(\"mouseSensitivity\", 1.0); S.set(\"tooltip\", \"{VALUE} / {VALUE}\");");
    EXPECT_EQ (plain.slider().getMouseDragSensitivity(), untouched);

    // The raw text until the next value update, then the value twice.
    EXPECT_EQ (plain.slider().getTooltip(), "{VALUE} / {VALUE}");
    // The component gets the value first and the wrapper is then told of it by hand, which is the
    // update that fills in the tooltip.
    plain.module.component ("S").setValue (0.5);
    plain.sliderWrapper().updateValue (0.5);
    // The slider formats the expected text itself, so the test does not depend on the number of
    // decimals or the suffix.
    const auto text = plain.slider().getTextFromValue (0.5);
    EXPECT_EQ (plain.slider().getTooltip(), text + " / " + text);
}

// A filmstrip look-and-feel is built again for a new image, strip count or
// scale; "isVertical" alone keeps the one there is (sliders and buttons).
TEST (ScriptSliderWrapper, OnlyImageStripCountAndScaleRebuildTheFilmstrip)
{
    // The image has to be a real file, as the script names it by its path.
    const auto folder = testHome().getChildFile ("WrapperFilmstrips");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("strip.png");
    // The strip is encoded in memory and written in one go. Its sides of 16 and 64 pixels both
    // divide evenly by the 2, 4 and 8 strips used below.
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 16, 64, true), png));
    ASSERT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));

    // The path goes into a script string literal, where a backslash would start an escape
    // sequence.
    const auto path = file.getFullPathName().replace ("\\", "/");
    WrapperFixture f ("const var S = TestContent.addKnob(\"S\", 10, 10);\nS.set(\"filmstripImage\", \"" + path + "\"); S.set(\"numStrips\", 4);\n"
                      "const var B = TestContent.addButton(\"B\", 10, 100);\nB.set(\"filmstripImage\", \"" + path + "\"); B.set(\"numStrips\", \"2\");\n");

    auto* slider = f.widget<VaSlider> ("S");
    auto* button = f.widget<VaToggleButton> ("B");
    ASSERT_NE (slider, nullptr);
    ASSERT_NE (button, nullptr);

    // Lets the loop treat the knob and the button alike: the widget whose look-and-feel is
    // watched, the wrapper that gets the update and the component's name for changing its
    // properties.
    struct Target
    {
        juce::Component* widget;
        ScriptCreatedComponentWrapper* wrapper;
        const char* name;
        // updateComponent takes a property's position in the component's list. A type's own
        // properties come after the ScriptComponent::numProperties shared ones, so these are
        // offsets from that count.
        int isVerticalIndex, numStripsIndex;
    };

    // The knob has the strip count at offset 6 and the orientation at 7, the button at 1 and 2.
    // The offsets are written out here, so a change to the order of either type's properties has
    // to be followed in this table.
    const Target targets[] = { { slider, f.wrapper<ScriptCreatedComponentWrapper> ("S"), "S", ScriptComponent::numProperties + 7, ScriptComponent::numProperties + 6 },
                               { button, f.wrapper<ScriptCreatedComponentWrapper> ("B"), "B", ScriptComponent::numProperties + 2, ScriptComponent::numProperties + 1 } };

    for (const auto& t : targets)
    {
        // Kept to recognise the object by its address. After the strip count changes it may have
        // been deleted, so it is only compared from there on and not used.
        auto* first = dynamic_cast<FilmstripLookAndFeel*> (&t.widget->getLookAndFeel());
        ASSERT_NE (first, nullptr) << t.name;

        auto& sc = f.module.component (t.name);
        // The property is stored first and the wrapper is then told of this one index, so the
        // check sees the effect of the orientation alone.
        sc.setComponentProperty ("isVertical", false, false);
        t.wrapper->updateComponent (t.isVerticalIndex, false);
        EXPECT_EQ (&t.widget->getLookAndFeel(), first) << t.name;

        // Now the strip count changes in the same way. The result must be a filmstrip
        // look-and-feel again, but another object than before.
        sc.setComponentProperty ("numStrips", "8", false);
        t.wrapper->updateComponent (t.numStripsIndex, "8");
        EXPECT_NE (dynamic_cast<FilmstripLookAndFeel*> (&t.widget->getLookAndFeel()), nullptr) << t.name;
        EXPECT_NE (&t.widget->getLookAndFeel(), first) << t.name;
    }
}

TEST (ScriptSliderWrapper, ThePopupGoesWhereTheScriptSaysInTheColoursOfTheStyle)
{
    // The area runs from x 100 to 140 and from y 50 to 70, with its centre at (120, 60). The
    // expected points are measured from that: Left is 10 before the left edge, Right 10 after the
    // right edge, Above 25 over the top.
    const juce::Rectangle<int> b (100, 50, 40, 20);

    struct Case
    {
        const char* settings;
        // Below lies on the bottom edge at 70 for a knob and 10 further down, at 80, for the
        // horizontal style. A word that is none of the known places counts as Below, and No gives
        // the origin.
        juce::Point<int> expected;
    };

    // (Without a popup its width and height count as 0.)
    const Case cases[] = {
        { "S.set(\"showValuePopup\", \"Above\");", { 120, 25 } },
        { "S.set(\"showValuePopup\", \"Below\");", { 120, 70 } },
        { "S.set(\"showValuePopup\", \"Sideways\");", { 120, 70 } },
        { "S.set(\"showValuePopup\", \"Below\"); S.set(\"style\", \"Horizontal\");", { 120, 80 } },
        { "S.set(\"showValuePopup\", \"Left\");", { 90, 60 } },
        { "S.set(\"showValuePopup\", \"Right\");", { 150, 60 } },
        { "S.set(\"showValuePopup\", \"No\");", { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SliderFixture f (c.settings);
        EXPECT_EQ (f.sliderWrapper().getValuePopupPosition (b), c.expected) << c.settings;
    }

    // A bar shows the popup in the fixed colours, a knob in its own.
    for (const bool bar : { true, false })
    {
        // Both rounds set the same item colour, so the style alone decides whether it reaches the
        // popup.
        SliderFixture f (juce::String ("S.set(\"showValuePopup\", \"Above\"); S.set(\"itemColour\", 0xFF123456);")
                         + (bar ? "S.set(\"style\", \"Horizontal\");" : ""));
        // The drag callback is called directly, which makes the popup without a real mouse.
        f.sliderWrapper().sliderDragStarted (&f.slider());
        auto* popup = f.sliderWrapper().getValuePopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->findColour (componentFillTopColourId).getARGB(), bar ? 0xff222222u : 0xff123456u) << bar;
        // The settings leave the background colour alone, so the expected outline is read back
        // from the component and converted from its script value.
        const auto ownBackground = ApiHelpers::getColourFromVar (f.module.component ("S").getPropertyByName ("bgColour"));
        EXPECT_EQ (popup->findColour (componentOutlineColourId).getARGB(), bar ? 0xffccccccu : ownBackground) << bar;
    }

    // With No, the start of a drag makes no popup at all, not merely an invisible one.
    SliderFixture never ("S.set(\"showValuePopup\", \"No\");");
    never.sliderWrapper().sliderDragStarted (&never.slider());
    EXPECT_EQ (never.sliderWrapper().getValuePopup(), nullptr);
}

// An interface script colours a knob with the named colours: the widget
// shows that colour.
TEST (ScriptSliderWrapper, AKnobShowsTheColourAScriptMadeWithTheColoursObject)
{
    // Red is 0xFFFF0000, and an alpha of 0.5 becomes 0.5 * 255 = 127.5, rounded to 128 or 0x80.
    // The item colour arrives at the slider as its thumb colour.
    SliderFixture f ("S.set(\"itemColour\", Colours.withAlpha(Colours.red, 0.5));");
    EXPECT_EQ (f.slider().findColour (juce::Slider::thumbColourId).getARGB(), 0x80FF0000u);
}

TEST (ScriptSliderWrapper, TheModifierTablePicksTheFirstMatchingAction)
{
    using A = SliderWithShiftTextBox;
    constexpr std::int64_t left = A::leftClick, dbl = A::doubleClick, plain = A::noKeyModifier;

    // The flags describe a mouse event: the button, a double-click and the keys held, or
    // noKeyModifier when there are none. In each row the three columns agree, so the differing
    // masks checked further down make no difference for these events.
    struct Case
    {
        std::int64_t flags;
        // One common bit is enough for a mask: FineTune's 6 answers to alt alone and to cmd alone.
        // Where several actions could match, the key wins over the double-click: shift with a
        // double-click opens the text input even when the reset mask stands alone.
        A::Action withDefaults, withResetObject, withEmptyObject;
    };

    // Defaults: 1 / 6 / 516 with 1024 / 32. The script object
    // {"ResetToDefault": [512, 1024]} resets only plain double-clicks; an
    // object without the four keys drops the second reset mask (516 alone).
    const Case cases[] = {
        { left | dbl | plain, A::ResetToDefault, A::ResetToDefault, A::ResetToDefault },
        { left | A::shiftDown, A::TextInput, A::TextInput, A::TextInput },
        { left | A::shiftDown | dbl, A::TextInput, A::TextInput, A::TextInput },
        { left | A::altDown, A::FineTune, A::FineTune, A::FineTune },
        { left | A::altDown | dbl, A::FineTune, A::FineTune, A::FineTune },
        { left | A::cmdDown | dbl, A::FineTune, A::FineTune, A::FineTune },
        { A::rightClick | plain, A::ContextMenu, A::ContextMenu, A::ContextMenu },
        { left | plain, A::None, A::None, A::None },
    };

    SliderFixture defaults ("");
    SliderFixture resetObject ("S.setModifiers(\"ResetToDefault\", [512, 1024]);");
    // The key is none of the four actions, yet handing over an object still takes the place of the
    // built-in table, which shows in the reset entry below.
    SliderFixture emptyObject ("S.setModifiers(\"Unrelated\", 3);");

    // Each action has three mask slots, and 0 marks an unused one. The whole array is compared, so
    // a leftover second mask would show.
    EXPECT_EQ (emptyObject.slider().getModifierAction (A::ResetToDefault), (std::array<std::int64_t, 3> { 516, 0, 0 }));
    EXPECT_EQ (emptyObject.slider().getModifierAction (A::TextInput), (std::array<std::int64_t, 3> { 1, 0, 0 }));
    EXPECT_EQ (emptyObject.slider().getModifierAction (A::FineTune), (std::array<std::int64_t, 3> { 6, 0, 0 }));
    EXPECT_EQ (emptyObject.slider().getModifierAction (A::ContextMenu), (std::array<std::int64_t, 3> { 32, 0, 0 }));
    // The script's list fills the slots in its own order and the rest stays 0.
    EXPECT_EQ (resetObject.slider().getModifierAction (A::ResetToDefault), (std::array<std::int64_t, 3> { 512, 1024, 0 }));

    for (const auto& c : cases)
    {
        EXPECT_EQ (defaults.slider().getMatchingAction (c.flags), c.withDefaults) << c.flags;
        EXPECT_EQ (resetObject.slider().getMatchingAction (c.flags), c.withResetObject) << c.flags;
        EXPECT_EQ (emptyObject.slider().getMatchingAction (c.flags), c.withEmptyObject) << c.flags;
    }
}

TEST (ScriptSliderWrapper, ADoubleClickResetsAndAShiftClickOpensTheTextBox)
{
    // The default value becomes the double-click target, and the size makes room for the event
    // position (10, 10).
    SliderFixture f ("S.set(\"defaultValue\", 0.25); S.set(\"width\", 120); S.set(\"height\", 40);");
    auto& s = f.slider();
    // Moves the slider away from its default, so that the reset below is a visible change.
    s.setValue (0.75, juce::dontSendNotification);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds the event by hand with the slider as both target and origin. The click count is
    // passed in, since two clicks tell a double-click from a single one.
    const auto event = [&] (juce::ModifierKeys mods, int clicks)
    {
        return juce::MouseEvent (source, { 10.0f, 10.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &s, &s, juce::Time::getCurrentTime(),
                                 { 10.0f, 10.0f }, juce::Time::getCurrentTime(), clicks, false);
    };

    EXPECT_TRUE (s.performModifierAction (event (juce::ModifierKeys::leftButtonModifier, 2), true));
    EXPECT_DOUBLE_EQ (s.getValue(), 0.25);

    // Alt with a double-click picks FineTune in the table, and the call returns false for it,
    // unlike for the reset and the text box.
    EXPECT_FALSE (s.performModifierAction (event (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier, 2), true));

    // A single click with shift is enough for the text box; the editor's existence is the proof
    // that it opened.
    EXPECT_TRUE (s.performModifierAction (event (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier, 1), false));
    EXPECT_NE (s.getTextEditor(), nullptr);
}

TEST (ScriptSliderWrapper, TheLinearStylesCarryTheirStyleSheetClassAsAnArray)
{
    // A bar style appends the class once to what the widget has; the knob
    // style's list is the class alone.
    SliderFixture bar ("S.set(\"style\", \"Horizontal\");");
    auto& s = bar.slider();
    // Gives the widget a class of its own before the wrapper updates, so the result shows whether
    // that class is kept or replaced.
    simple_css::FlexboxComponent::writeClassSelectors (s, { simple_css::Selector (".own") }, false);
    bar.sliderWrapper().updateComponent();
    // The second update is the point: appending without looking first would list linear-slider
    // twice.
    bar.sliderWrapper().updateComponent();
    // The JSON text shows the order and the brackets, so a plain string in place of an array would
    // not pass.
    EXPECT_EQ (juce::JSON::toString (s.getProperties()["class"], true), "[\"own\", \"linear-slider\"]");

    SliderFixture knob ("");
    simple_css::FlexboxComponent::writeClassSelectors (knob.slider(), { simple_css::Selector (".own") }, false);
    knob.sliderWrapper().updateComponent();
    EXPECT_EQ (juce::JSON::toString (knob.slider().getProperties()["class"], true), "[\"linear-slider\"]");
}

} // namespace vantor::test

namespace vantor::test
{

// A knob styled by a style sheet shows its value popup from the sheet's
// "label" rule: sized and drawn through the look-and-feel's label text.
TEST (ScriptSliderWrapper, AStyledKnobsValuePopupIsTheSheetsLabel)
{
    // The fixture has already made S, and the sheet is set before S takes the look-and-feel. The
    // popup is switched on last.
    SliderFixture f ("const var laf = Content.createLocalLookAndFeel();\n"
                     "laf.setInlineStyleSheet(\".scriptslider { background-color: #101010; }"
                     " label { background-color: #ff0000; color: #ffffff; font-size: 18px; padding: 3px; }\");\n"
                     "S.setLocalLookAndFeel(laf);\n"
                     "S.set(\"showValuePopup\", \"Above\");\n");

    // Without this look-and-feel the popup would be drawn in the ordinary way, and the same object
    // is needed below to measure the text.
    auto* css = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::CSSLaf*> (&f.slider().getLookAndFeel());
    ASSERT_NE (css, nullptr);

    f.sliderWrapper().sliderDragStarted (&f.slider());
    auto* popup = f.sliderWrapper().getValuePopup();
    ASSERT_NE (popup, nullptr);

    const auto text = f.sliderWrapper().getTextForValuePopup();
    // Only the size is compared; the position is set to the origin because it depends on the place
    // the script chose.
    EXPECT_EQ (popup->getBounds().withZeroOrigin(), css->getLabelTextSize (f.slider(), text));

    // A software image lets the pixels be read back directly. The size is at least 1 by 1, since
    // an image cannot be empty.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, popup->getWidth()), juce::jmax (1, popup->getHeight()), true,
                       juce::SoftwareImageType());
    {
        // The block ends the graphics context before the pixel is read, so all drawing has reached
        // the image.
        juce::Graphics g (image);
        popup->paint (g);
    }
    // The pixel (1, 1) lies within the label's padding of 3 pixels, where no white text can cover
    // the red background.
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xffff0000u);
}

} // namespace vantor::test
