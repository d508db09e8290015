// The label wrapper and its multi-line label: the value as text, edits that
// reach the script once, typed text passed on while the editor is open
// ("updateEachKey"), password masking and the nine colours.

#include "scripting/objects/ApiHelpers.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/ui/interface/ControlWrapperSupport.h"
#include "ui/interface/controls/LabelWrapper.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using ScriptCreatedComponentWrappers::LabelWrapper;

namespace
{
// Both globals must exist in the script before the callback runs; LabelFixture declares them in
// the first line of its content. Counting the calls as well as keeping the last value lets a test
// tell one callback from two with the same text.
const char* countingOnControl()
{
    return "function onControl(number, value)\n{\n\tcalls = calls + 1;\n\tlast = value;\n}\n";
}

struct LabelFixture : public RunningWrapperFixture
{
    explicit LabelFixture (const juce::String& settings)
        : RunningWrapperFixture ("var calls = 0; var last = \"\";\nconst var L = TestContent.addLabel(\"L\", 10, 10);\n"
                                 "L.set(\"editable\", true); L.set(\"width\", 120);\n" + settings,
                                 countingOnControl())
    {
    }

    MultilineLabel& label() { return *widget<MultilineLabel> ("L"); }
    LabelWrapper& labelWrapper() { return *wrapper<LabelWrapper> ("L"); }
    // Counts the callbacks that have run so far. They arrive through the message loop, so a test
    // pumps it before it relies on the number.
    int calls() { return (int) module.global ("calls"); }
};

// Paints the component and its children into a transparent image of the same size, without a
// window on screen.
juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// The limit of 0 makes this an exact comparison: one differing pixel or another image size is
// enough for false.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    const auto d = compareImages (a, b, 0);
    return d.sizeMatches && d.pixelsOutside == 0;
}
} // namespace

TEST (ScriptLabelWrapper, TheValueShowsAndAConfirmedEditRunsTheControlPathOnce)
{
    LabelFixture f ("");
    f.module.component ("L").setValue ("42");
    f.remake();
    auto& label = f.label();
    EXPECT_EQ (label.getText(), "42");
    // The same value as a number instead of a string must give the same text.
    f.labelWrapper().updateValue (42);
    EXPECT_EQ (label.getText(), "42");
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_FALSE (label.isEditableOnDoubleClick());

    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("hello", false);
    // Passing false keeps what was typed, as a confirmed edit does. The label deletes its editor
    // here, so the editor pointer must not be used afterwards.
    label.hideEditor (false);

    EXPECT_EQ (f.module.component ("L").getValue().toString(), "hello");
    ASSERT_TRUE (pumpUntil ([&] { return f.calls() >= 1; })) << "the control callback";
    // The condition can't become true, so this waits out the full 200 ms. A second callback would
    // have time to arrive and make the count 2.
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (f.calls(), 1);
    EXPECT_EQ (f.module.global ("last").toString(), "hello");
}

TEST (ScriptLabelWrapper, WithUpdateEachKeyTypedTextReachesTheScriptWhenItChanged)
{
    LabelFixture f ("L.set(\"updateEachKey\", true);");
    auto& label = f.label();
    auto& w = f.labelWrapper();

    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The checker exists while the editor is open: it is there after showEditor() and gone again
    // after hideEditor().
    auto* checker = w.getValueChecker();
    ASSERT_NE (checker, nullptr);
    EXPECT_EQ (checker->getTimerInterval(), 300);

    // An unchanged text is not passed on; a changed one once.
    checker->timerCallback();
    // The timer callback is called directly rather than waited for. The 100 ms here leave time for
    // a wrongly sent control callback and stay below the timer's 300 ms.
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (f.calls(), 0);

    editor->setText ("ab", false);
    checker->timerCallback();
    // The first call passes "ab" on; the second finds the text it has already sent and must stay
    // quiet, so the count checked below is 1.
    checker->timerCallback();
    EXPECT_EQ (f.module.component ("L").getValue().toString(), "ab");
    ASSERT_TRUE (pumpUntil ([&] { return f.calls() >= 1; })) << "the control callback";
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (f.calls(), 1);

    // A value the script sets meanwhile leaves the typed text and the
    // editor as they are.
    w.updateValue ("from the script");
    // The same pointer means the editor wasn't closed and opened again, which would lose the
    // user's caret and selection.
    ASSERT_EQ (label.getCurrentTextEditor(), editor);
    EXPECT_EQ (editor->getText(), "ab");

    // Passing true throws the typed text away. With the editor closed, the value that was held
    // back above reaches the label.
    label.hideEditor (true);
    EXPECT_EQ (w.getValueChecker(), nullptr);
    w.updateValue ("from the script");
    EXPECT_EQ (label.getText(), "from the script");
}

TEST (ScriptLabelWrapper, ThePasswordStyleMasksTheText)
{
    LabelFixture f ("L.set(\"fontStyle\", \"Password\");");
    f.module.component ("L").setValue ("abc");
    f.remake();
    auto& label = f.label();
    ASSERT_TRUE (label.usesPasswordCharacter());

    // Masked texts of the same length look alike; another length does not,
    // nor does the plain text.
    const auto masked = paintOf (label);
    // Set on the label directly, so nothing but the text differs from the first image. "xyz" has
    // three characters like "abc"; "abcd" has one more and paints one more mask character.
    label.setText ("xyz", juce::dontSendNotification);
    EXPECT_TRUE (samePixels (masked, paintOf (label)));
    label.setText ("abcd", juce::dontSendNotification);
    EXPECT_FALSE (samePixels (masked, paintOf (label)));

    label.setText ("abc", juce::dontSendNotification);
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    // The open editor is a component of its own and needs the mask character too, or the text
    // would be readable while it is edited.
    EXPECT_EQ (label.getCurrentTextEditor()->getPasswordCharacter(), (juce::juce_wchar) '*');
    label.hideEditor (true);

    f.module.component ("L").setComponentProperty ("fontStyle", "plain", false);
    // Unlike the combo box wrapper's, the label wrapper's updateComponent() without arguments does
    // apply the properties. The text is still "abc", so the image can differ from the masked one
    // through the style alone.
    f.labelWrapper().updateComponent();
    EXPECT_FALSE (label.usesPasswordCharacter());
    EXPECT_FALSE (samePixels (masked, paintOf (label)));
}

TEST (ScriptLabelWrapper, TheNineColours)
{
    LabelFixture f ("L.set(\"textColour\", 0xFFEEEEEE); L.set(\"bgColour\", 0xFF101010); L.set(\"itemColour\", 0xFF00FF00);");
    auto& label = f.label();
    const juce::Colour text (0xFFEEEEEE), background (0xFF101010), item (0xFF00FF00);

    // Three script colours feed eight of the ids: the text colour four, the background and item
    // colours two each. The ninth, highlighted text, is black whatever the script sets, and stands
    // on a highlight in the text colour.
    const std::pair<int, juce::Colour> expected[] = {
        { juce::Label::textColourId, text },
        { juce::Label::backgroundColourId, background },
        { juce::Label::backgroundWhenEditingColourId, background },
        { juce::Label::textWhenEditingColourId, text },
        { juce::TextEditor::highlightColourId, text },
        { juce::TextEditor::highlightedTextColourId, juce::Colours::black },
        { juce::TextEditor::focusedOutlineColourId, item },
        { juce::CaretComponent::caretColourId, text },
        { juce::Label::outlineColourId, item },
    };

    for (const auto& [id, colour] : expected)
        EXPECT_EQ (label.findColour (id), colour) << juce::String::toHexString (id);
}

} // namespace vantor::test
