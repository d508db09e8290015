// The value popup beside a dragged control: its default look, its size from
// the text, styles from "setValuePopupData", its replacement, its place
// beside a widget in a transformed container and its fade-out; and the
// screenshots of the content component.

#include "tests/support/display/ImageComparison.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{
juce::Image snapshotOf (juce::Component& content, juce::Component& popup)
{
    return content.createComponentSnapshot (popup.getBounds(), true, 1.0f);
}
} // namespace

TEST (ScriptValuePopup, TheDefaultPopupIsADarkRoundedBoxWithAWhiteOutline)
{
    InterfaceFixture f;
    auto* w = f.wrapper ("Knob1");
    w->popupText = "0.75 dB";
    w->showValuePopup();

    auto* popup = w->getValuePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), f.cc.get());
    EXPECT_TRUE (popup->isVisible());
    EXPECT_TRUE (popup->isAlwaysOnTop());
    EXPECT_EQ (popup->getText(), "0.75 dB");

    // Width: the text's width rounded up + 2 x margin + 5; height: the
    // font's height + 2 x margin (14-pixel default font, margin 3).
    auto* properties = f.cc->getValuePopupProperties();
    ASSERT_NE (properties, nullptr);
    EXPECT_FLOAT_EQ (properties->getFont().getHeight(), f.mc.getFontFromString ("Default", 14.0f).getHeight());
    const auto textWidth = properties->getFont().getStringWidthFloat ("0.75 dB");
    EXPECT_EQ (popup->getWidth(), (int) std::ceil (textWidth) + 6 + 5);
    EXPECT_EQ (popup->getHeight(), (int) properties->getFont().getHeight() + 6);

    // Beside the widget: its top right (in content coordinates) moved by 4.
    const auto knobInContent = f.cc->getLocalArea (f.widget ("Knob1"), f.widget ("Knob1")->getLocalBounds());
    EXPECT_EQ (popup->getPosition(), knobInContent.getTopRight().translated (4, 0));

    // Body 0xAA222222 over what lies below, a white outline of 2 pixels,
    // white text (reference tolerance: 8 per channel on 0.5 % of the pixels).
    const auto image = snapshotOf (*f.cc, *popup);
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, 0), juce::Colours::white);
    const auto below = juce::Colour (0xFF708090); // "Inner" lies under the popup
    const auto body = below.overlaidWith (juce::Colour (0xAA222222));
    const auto inside = image.getPixelAt (4, image.getHeight() / 2);
    EXPECT_NEAR (inside.getRed(), body.getRed(), 2);
    EXPECT_NEAR (inside.getBlue(), body.getBlue(), 2);
    EXPECT_EQ (checkAgainstReference (image, interfaceImageFolder(), renderFolder(), "value-popup-default"), juce::String());
}

TEST (ScriptValuePopup, TheWidthFollowsTheTextWidthRoundedUp)
{
    // A text 31.2 pixels wide with margin 3 gives 32 + 6 + 5 = 43: the font
    // size is chosen so that "W" is that wide.
    InterfaceFixture f;
    const auto unit = juce::Font (100.0f).getStringWidthFloat ("W") / 100.0f;
    const auto size = 31.2f / unit;
    f.run ("Content.setValuePopupData({ \"fontName\": \"\", \"fontSize\": " + juce::String (size, 6) + " });");
    f.cc->setNewContent (f.module.getScriptingContent());

    auto* w = f.wrapper ("Knob1");
    w->popupText = "W";
    w->showValuePopup();

    const auto width = f.cc->getValuePopupProperties()->getFont().getStringWidthFloat ("W");
    ASSERT_GT (width, 31.0f);
    ASSERT_LE (width, 32.0f);
    EXPECT_EQ (w->getValuePopup()->getWidth(), 43);
}

TEST (ScriptValuePopup, ABorderLargerThanThePopupLeavesOnlyOutlineAndText)
{
    InterfaceFixture f ("Content.setValuePopupData({ \"borderSize\": 100, \"itemColour\": 0xFFFF0000, \"itemColour2\": 0xFFFF0000, "
                        "\"bgColour\": 0xFF00FF00, \"textColour\": \"0xFF0000FF\" });\n");
    auto* w = f.wrapper ("Knob1");
    w->showValuePopup();
    const auto image = snapshotOf (*f.cc, *w->getValuePopup());

    int red = 0, blue = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            red += c.getRed() > 200 && c.getGreen() < 50 ? 1 : 0;
            blue += c.getBlue() > 200 && c.getRed() < 50 && c.getGreen() < 50 ? 1 : 0;
        }

    EXPECT_EQ (red, 0);  // no body
    EXPECT_GT (blue, 0); // the text
}

TEST (ScriptValuePopup, ScriptNumbersBeyondAnyPopupAreBounded)
{
    // Margin, outline and radius stay in 0 ... 100 and a colour number
    // beyond 64 bits is no colour: the popup keeps a sane size and paints.
    const struct { const char* data; int margin; float outline; } cases[] = {
        { "{ \"margin\": 1.0e300, \"borderSize\": 1.0e40, \"borderRadius\": -1.0e40 }", 100, 100.0f },
        { "{ \"margin\": -5000000000, \"borderSize\": -3 }", 0, 0.0f },
        { "{ \"margin\": 4.6, \"bgColour\": 1.0e300, \"itemColour\": -1.0e300 }", 4, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.data);
        InterfaceFixture f (juce::String ("Content.setValuePopupData(") + c.data + ");\n");
        auto* properties = f.cc->getValuePopupProperties();
        ASSERT_NE (properties, nullptr);
        const auto border = properties->getBorderValues();
        EXPECT_EQ ((int) border.margin, c.margin);
        EXPECT_EQ (border.size, c.outline);
        EXPECT_GE (border.radius, 0.0f);
        EXPECT_LE (border.radius, 100.0f);

        auto* w = f.wrapper ("Knob1");
        w->popupText = "1";
        w->showValuePopup();
        auto* popup = w->getValuePopup();
        ASSERT_NE (popup, nullptr);
        const auto textWidth = (int) std::ceil (properties->getFont().getStringWidthFloat ("1"));
        EXPECT_EQ (popup->getWidth(), textWidth + 2 * c.margin + 5);
        EXPECT_FALSE (snapshotOf (*f.cc, *popup).isNull());
    }
}

TEST (ScriptValuePopup, ASecondDragReplacesTheFadingPopup)
{
    InterfaceFixture f;
    auto* w = f.wrapper ("Knob1");
    w->showValuePopup();
    juce::Component::SafePointer<juce::Component> first (w->getValuePopup());
    w->getValuePopupHandler().startTimer (200);

    w->showValuePopup();
    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_NE (w->getValuePopup(), nullptr);

    int popups = 0;

    for (auto* c : f.cc->getChildren())
        popups += dynamic_cast<ScriptCreatedComponentWrapper::ValuePopup*> (c) != nullptr ? 1 : 0;

    EXPECT_EQ (popups, 1);
    w->getValuePopupHandler().stopTimer();
}

TEST (ScriptValuePopup, BesideAWidgetInsideATransformedContainer)
{
    InterfaceFixture f;
    f.widget ("Group")->setTransform (juce::AffineTransform::scale (1.5f).translated (30.0f, 20.0f));

    auto* w = f.wrapper ("Knob1");
    w->showValuePopup();

    const auto knob = f.cc->getLocalArea (f.widget ("Knob1"), f.widget ("Knob1")->getLocalBounds());
    EXPECT_EQ (w->getValuePopup()->getPosition(), knob.getTopRight().translated (4, 0));
    EXPECT_GT (knob.getX(), 50); // the transform moved it
}

TEST (ScriptValuePopup, TheHandlerFadesItOutAndRemovesItUnderAFloatingTile)
{
    InterfaceFixture f;

    // Without a tile above, the popup stays hidden and the timer goes on.
    {
        auto* w = f.wrapper ("Knob1");
        w->showValuePopup();
        w->getValuePopupHandler().timerCallback();
        ASSERT_NE (w->getValuePopup(), nullptr);
        EXPECT_FALSE (w->getValuePopup()->isVisible());
    }

    FloatingTile tile (&f.mc, nullptr, {});
    tile.setSize (400, 300);
    tile.addAndMakeVisible (f.cc.get());

    auto* w = f.wrapper ("Knob1");
    w->showValuePopup();
    ASSERT_NE (w->getValuePopup(), nullptr);

    w->getValuePopupHandler().startTimer (200);
    EXPECT_TRUE (pumpUntil ([&] { return w->getValuePopup() == nullptr; }));
    EXPECT_FALSE (w->getValuePopupHandler().isTimerRunning());

    tile.removeChildComponent (f.cc.get());
}

//==============================================================================
TEST (ScriptContentScreenshots, AComponentInAParentScaledTwiceHasTwiceThePixels)
{
    InterfaceFixture f;
    juce::Component parent;
    parent.setSize (800, 600);
    parent.addAndMakeVisible (f.cc.get());
    f.cc->setTransform (juce::AffineTransform::scale (2.0f));

    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("shots");
    f.module.content().makeScreenshot (juce::var (&f.module.component ("Over1")), folder, "over");

    const auto file = folder.getChildFile ("over.png");
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile() && file.getSize() > 0; }));

    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 120);
    EXPECT_EQ (image.getHeight(), 120);
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colour (0xFFA02020));

    parent.removeChildComponent (f.cc.get());
}

} // namespace vantor::test
