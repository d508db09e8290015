// The button and combo-box wrappers of the scripted interface: items and
// the selection, fonts, colours, the popup alignment, cursors and the MIDI
// learn flag, and that re-applying all properties of a combo box changes
// nothing.

#include "scripting/objects/ApiHelpers.h"
#include "tests/ui/interface/ControlWrapperSupport.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/interface/controls/ButtonWrapper.h"
#include "ui/interface/controls/ComboBoxWrapper.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using ScriptCreatedComponentWrappers::ButtonWrapper;
using ScriptCreatedComponentWrappers::ComboBoxWrapper;

namespace
{
// The test's own settings come last in the script, after the lines that create "C" with its items
// and its text, so a setting such as "popupAlignment" finds the component already there.
struct ComboFixture : public WrapperFixture
{
    explicit ComboFixture (const juce::String& settings)
        : WrapperFixture ("const var C = TestContent.add(\"ScriptComboBox\", \"C\", 10, 10);\n"
                          "C.set(\"items\", \"One\\nTwo\\nThree\"); C.set(\"text\", \"Pick one\");\n" + settings)
    {
    }

    VaComboBox& box() { return *widget<VaComboBox> ("C"); }
    ComboBoxWrapper& comboWrapper() { return *wrapper<ComboBoxWrapper> ("C"); }
};

struct ButtonFixture : public WrapperFixture
{
    explicit ButtonFixture (const juce::String& settings)
        : WrapperFixture ("const var B = TestContent.addButton(\"B\", 10, 10);\n" + settings)
    {
    }

    VaToggleButton& button() { return *widget<VaToggleButton> ("B"); }
};
} // namespace

// Item ids count from 1 in list order, and a combo box uses id 0 for "nothing selected". Value 2
// therefore selects "Two", while value 0 leaves the text empty and all three items in place.
TEST (ScriptComboBoxWrapper, ItemsAndTheSelectionFollowTheValue)
{
    for (const int value : { 2, 0 })
    {
        ComboFixture f ("");
        f.module.component ("C").setValue (value);
        // The value is set before remake() and the box is fetched after it. A reference taken
        // earlier could point at the widget from before the remake.
        f.remake();
        auto& box = f.box();
        ASSERT_EQ (box.getNumItems(), 3);
        EXPECT_EQ (box.getItemId (0), 1);
        EXPECT_EQ (box.getItemText (2), "Three");
        EXPECT_EQ (box.getSelectedId(), value);
        EXPECT_EQ (box.getText(), value == 2 ? "Two" : "");
        EXPECT_EQ (box.getTextWhenNothingSelected(), "Pick one");
    }
}

// The widget is changed behind the wrapper's back, then updateComponent() is called without
// arguments. If that call wrote the properties again, the text would go back to "Pick one" and the
// changes made here would be lost.
TEST (ScriptComboBoxWrapper, ReapplyingAllPropertiesChangesNothing)
{
    ComboFixture f ("C.set(\"popupAlignment\", \"topRight\");");
    auto& box = f.box();
    EXPECT_EQ (box.getProperties()["popupAlignment"].toString(), "topRight");

    // Only single property changes and the set-up pass reach the widget.
    box.setSelectedId (3, juce::dontSendNotification);
    box.setTextWhenNothingSelected ("changed");
    f.comboWrapper().updateComponent();
    EXPECT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "changed");
}

TEST (ScriptComboBoxWrapper, FontNamesGiveTheEngineFonts)
{
    struct Case
    {
        const char* name;
        const char* style;
        // A juce::String rather than a literal, because two of the expected names are asked from
        // the engine fonts at run time.
        juce::String expectedTypeface;
        bool bold;
    };

    // The script's font name need not be the typeface's name: "Default" in the plain style
    // resolves to the regular Lato, and "Oxygen" in bold to the bold Lato.
    const Case cases[] = {
        { "Default", "plain", getLatoRegular (15.0f).getTypefaceName(), false },
        { "Oxygen", "Bold", getLatoBold (15.0f).getTypefaceName(), true },
        { "Source Code Pro", "plain", EmbeddedTypefaces::codeFontName, false },
    };

    // Each case makes its own fixture, so the font reaches the wrapper while it is set up and
    // nothing carries over from the case before.
    for (const auto& c : cases)
    {
        ComboFixture f (juce::String ("C.set(\"fontName\", \"") + c.name + "\"); C.set(\"fontStyle\", \"" + c.style
                        + "\"); C.set(\"fontSize\", 15);");
        // The font is taken from the wrapper's popup look-and-feel, which is asked for this box's
        // font as it would be when drawing it.
        const auto font = f.comboWrapper().getPopupLookAndFeel().getComboBoxFont (f.box());
        EXPECT_EQ (font.getTypefaceName(), c.expectedTypeface) << c.name;
        EXPECT_FLOAT_EQ (font.getHeight(), 15.0f) << c.name;
    }
}

// The four colours differ in their last digit alone, so a property that lands on the wrong colour
// id fails its check.
TEST (ScriptButtonWrapper, ColoursCursorsAndTheLearnFlag)
{
    ButtonFixture f ("B.set(\"bgColour\", 0xFF000001); B.set(\"itemColour\", 0xFF000002); B.set(\"itemColour2\", 0xFF000003);"
                     "B.set(\"textColour\", 0xFF000004); B.set(\"mouseCursor\", \"NoSuchCursor\");"
                     "B.set(\"saveInPreset\", false); B.set(\"enableMidiLearn\", true); B.set(\"text\", \"Go\");");
    auto& b = f.button();

    EXPECT_EQ (b.findColour (componentOutlineColourId).getARGB(), 0xFF000001u); // 0xff123535
    EXPECT_EQ (b.findColour (componentFillTopColourId).getARGB(), 0xFF000002u); // 0xff123533
    EXPECT_EQ (b.findColour (componentFillBottomColourId).getARGB(), 0xFF000003u); // 0xff123534
    EXPECT_EQ (b.findColour (componentTextColourId).getARGB(), 0xFF000004u); // 0xff123536
    // "NoSuchCursor" matches no cursor name, and the button falls back to the normal cursor.
    EXPECT_TRUE (b.getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_EQ (b.getButtonText(), "Go");

    // "saveInPreset" switched learning off, the later "enableMidiLearn" on.
    auto* w = f.wrapper<ButtonWrapper> ("B");
    // Single property updates are sent by hand to fix their order. Each one switches the flag when
    // it arrives, so the last one decides: off after "saveInPreset", on again after the id that
    // follows.
    w->updateComponent (ScriptComponent::saveInPreset, false);
    EXPECT_FALSE (b.isMidiLearnEnabled());
    w->updateComponent (ScriptComponent::numProperties + 6, true);
    EXPECT_TRUE (b.isMidiLearnEnabled());

    EXPECT_EQ (ButtonWrapper::getCursorType ("CrosshairCursor"), juce::MouseCursor::CrosshairCursor);
    EXPECT_EQ (ButtonWrapper::getCursorType ("WaitCursor"), juce::MouseCursor::WaitCursor);

    ButtonFixture pointing ("B.set(\"mouseCursor\", \"PointingHandCursor\"); B.set(\"isMomentary\", 1);");
    EXPECT_TRUE (pointing.button().getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_TRUE (pointing.button().isMomentaryButton());
}

TEST (ScriptButtonWrapper, TheToggleStateFollowsTheValueAndAClickWritesIt)
{
    ButtonFixture f ("");
    f.module.component ("B").setValue (1);
    f.remake();
    auto& b = f.button();
    EXPECT_TRUE (b.getToggleState());

    // The component's new value is handed to the wrapper by hand, since this test runs no message
    // loop that could deliver it.
    f.module.component ("B").setValue (0);
    f.wrapper<ButtonWrapper> ("B")->updateValue (0);
    EXPECT_FALSE (b.getToggleState());

    // A user's click reaches the component.
    b.setToggleState (true, juce::sendNotificationSync);
    // The synchronous notification has called the listeners before setToggleState() returns, so
    // the value can be read at once.
    EXPECT_EQ ((int) f.module.component ("B").getValue(), 1);
}

} // namespace vantor::test
