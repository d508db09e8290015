// Script-drawn message windows and dialog buttons: the window box, the type
// icon, the text style of the message body and the text buttons, with their
// argument objects, the engine's drawing without the functions and after a
// failed call, and a whole script-drawn message window against a stored PNG
// (per channel within 8, at most 0.5 % of the pixels outside).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContent.h"

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptedLookAndFeel;

// Each function keeps its argument object under its name in "last" and
// counts its calls; "style" is what the style function answers.
const juce::String alertScript = juce::String (lafRecordingPrelude) + R"(
var style = {};
var removeIcon = false;

laf.registerFunction("getAlertWindowMarkdownStyleData", function(obj)
{
    count("getAlertWindowMarkdownStyleData", obj);
    return style;
});

laf.registerFunction("drawAlertWindowIcon", function(g, obj)
{
    count("drawAlertWindowIcon", obj);
    g.fillAll(0xFF0000FF);

    if (removeIcon)
        obj.type = -1;
});

laf.registerFunction("drawAlertWindow", function(g, obj)
{
    count("drawAlertWindow", obj);
    g.fillAll(0xFF203040);
});

laf.registerFunction("drawDialogButton", function(g, obj)
{
    count("drawDialogButton", obj);
    g.fillAll(0xFFFF0000);
});
)";

struct AlertFixture : public ScriptedLookAndFeelFixture
{
    explicit AlertFixture (const juce::String& onInit = alertScript) : ScriptedLookAndFeelFixture (onInit) {}
};

juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

int countPixels (const juce::Image& image, juce::uint32 argb)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getARGB() == argb ? 1 : 0;

    return n;
}

// A tile content of the preset browser's type, for the buttons of its
// dialogs.
struct PresetBrowserPanel : public juce::Component,
                            public FloatingTileContent
{
    explicit PresetBrowserPanel (FloatingTile* tile) : FloatingTileContent (tile) {}
    juce::Identifier getTypeId() const override { return "PresetBrowser"; }
};

// The alert look of a text button with the font that the script-drawn
// look-and-feel's font hook gives.
struct AlertStyle : public AlertWindowLookAndFeel
{
    juce::Font getTextButtonFont (juce::TextButton&, int) override { return juce::Font (14.0f); }
};

juce::Image paintButton (juce::TextButton& b, juce::LookAndFeel& laf) { return paint (b, laf, 90, 28); }

juce::String matchesReference (const juce::Image& image, const juce::String& name)
{
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/graphics/images"),
                                  testHome().getChildFile ("alert-renders"), name);
}

} // namespace

//==============================================================================
TEST (AlertWindowCallbacks, TheStyleFunctionGetsTheRecordAndRestylesTheText)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the message window is built as a real window: it needs a display";

    AlertFixture f;

    // Only a text colour, as hexadecimal text: red, the other colours 0 and
    // size 0, which the body still lays out and draws.
    f.run ("style = { textColour: \"0xFFFF0000\" };");
    auto s = f.laf.getMessageStyle();

    const auto arg = f.lastArgument ("getAlertWindowMarkdownStyleData");
    EXPECT_EQ (propertyNames (arg), juce::StringArray ({ "textColour", "codeColour", "linkColour", "headlineColour", "headlineFont",
                                                         "font", "fontSize" }));
    EXPECT_EQ ((juce::int64) arg["textColour"], (juce::int64) 0xCCFFFFFF);
    EXPECT_EQ ((double) arg["fontSize"], 14.0);
    EXPECT_EQ (arg["font"].toString(), getLatoRegular (14.0f).getTypefaceName());

    EXPECT_EQ (s.textColour.getARGB(), 0xFFFF0000u);
    EXPECT_EQ (s.codeColour.getARGB(), 0u);
    EXPECT_EQ (s.linkColour.getARGB(), 0u);
    EXPECT_EQ (s.headlineColour.getARGB(), 0u);
    EXPECT_EQ (s.fontSize, 0.0f);
    EXPECT_TRUE (s.customText);

    {
        MessageWithIcon tiny (MessageWithIcon::Info, &f.laf, "Hello");
        EXPECT_GE (tiny.getWidth(), 30);
        juce::AlertWindow window ("Tiny", {}, juce::MessageBoxIconType::NoIcon);
        window.setLookAndFeel (&f.laf);
        window.addCustomComponent (&tiny);
        EXPECT_TRUE (snapshotOf (tiny).isValid());
        window.removeCustomComponent (0);
        window.setLookAndFeel (nullptr);
    }

    // Numbers are ARGB values; names are fonts of the controller; the size
    // is held to what a window shows.
    f.run ("style = { textColour: 0xFF00FF00, codeColour: 0x80112233, linkColour: \"0x12345678\", headlineColour: 255,"
           " font: \"Lato\", headlineFont: \"Lato Bold\", fontSize: 20 };");
    s = f.laf.getMessageStyle();
    EXPECT_EQ (s.textColour.getARGB(), 0xFF00FF00u);
    EXPECT_EQ (s.codeColour.getARGB(), 0x80112233u);
    EXPECT_EQ (s.linkColour.getARGB(), 0x12345678u);
    EXPECT_EQ (s.headlineColour.getARGB(), 255u);
    EXPECT_EQ (s.fontSize, 20.0f);
    EXPECT_EQ (s.getTextFont().getHeight(), 20.0f);

    f.run ("style = { fontSize: 1.0e9 };");
    EXPECT_EQ (f.laf.getMessageStyle().fontSize, (float) ScriptedLookAndFeel::Laf::maxMessageFontSize);

    // Red text drawn in the window: a red body text, no grey.
    f.run ("style = { textColour: 0xFFFF0000, fontSize: 16 };");
    {
        MessageWithIcon red (MessageWithIcon::Info, &f.laf, "Red text");
        juce::AlertWindow window ("Red", {}, juce::MessageBoxIconType::NoIcon);
        window.setLookAndFeel (&f.laf);
        window.addCustomComponent (&red);
        const auto image = snapshotOf (red);
        EXPECT_GT (countPixels (image, 0xFFFF0000), 10);
        EXPECT_EQ (countPixels (image, MessageWithIcon::messageColour), 0);
        window.removeCustomComponent (0);
        window.setLookAndFeel (nullptr);
    }

    // A number, a text, nothing or a failed call: size 14, 0xCCFFFFFF.
    for (const auto* answer : { "style = 12;", "style = \"big\";", "style = undefined;", "style = {}; fail = true;" })
    {
        f.run (answer);
        s = f.laf.getMessageStyle();
        EXPECT_EQ (s.fontSize, 14.0f) << answer;
        EXPECT_EQ (s.textColour.getARGB(), 0xCCFFFFFFu) << answer;
        EXPECT_FALSE (s.customText) << answer;
    }
}

TEST (AlertWindowCallbacks, TheStyleAnswerIsACopyThatLaterScriptCodeDoesNotChange)
{
    // The script answers the object it keeps in a variable; once the call
    // has left the script lock, script code (on any thread) may change it
    // while the window reads the answer.
    AlertFixture f;
    f.run ("style = { textColour: 0xFFFF0000, fontSize: 16, nested: { fontSize: 3 } };");
    auto* object = f.object();
    ASSERT_NE (object, nullptr);

    const auto answer = object->callRegisteredFunction ("getAlertWindowMarkdownStyleData", juce::var (new juce::DynamicObject()));
    f.run ("style.textColour = 0xFF00FF00; style.fontSize = 30; style.nested.fontSize = 4;");

    ASSERT_NE (answer.getDynamicObject(), nullptr);
    EXPECT_NE (answer.getDynamicObject(), f.eval ("style").getDynamicObject());
    EXPECT_EQ ((juce::int64) answer["textColour"], (juce::int64) 0xFFFF0000);
    EXPECT_EQ ((double) answer["fontSize"], 16.0);
    EXPECT_TRUE (answer["nested"].isVoid()) << "nested values are not copied";
}

TEST (AlertWindowCallbacks, TheIconFunctionDrawsOrRemovesTheIconOfTheFourTypes)
{
    AlertFixture f;
    MessageWithIcon::LookAndFeelMethods defaults;

    // The Info icon's image, its size handed over, the script's drawing.
    const auto info = f.laf.getIcon (MessageWithIcon::Info);
    auto arg = f.lastArgument ("drawAlertWindowIcon");
    EXPECT_EQ (propertyNames (arg), juce::StringArray ({ "type", "area" }));
    EXPECT_EQ (arg["type"].toString(), "Info");
    const auto defaultInfo = defaults.getIcon (MessageWithIcon::Info);
    EXPECT_EQ ((int) arg["area"][2], defaultInfo.getWidth());
    EXPECT_EQ ((int) arg["area"][3], defaultInfo.getHeight());
    ASSERT_TRUE (info.isValid());
    EXPECT_EQ (info.getBounds(), defaultInfo.getBounds());
    EXPECT_EQ (info.getPixelAt (info.getWidth() / 2, info.getHeight() / 2).getARGB(), 0xFF0000FFu);

    // "Warning" left as it is: its drawing at the default icon's size, also
    // in the message body.
    MessageWithIcon warning (MessageWithIcon::Warning, &f.laf, "Careful");
    EXPECT_EQ (f.lastArgument ("drawAlertWindowIcon")["type"].toString(), "Warning");
    EXPECT_EQ (warning.getIconImage().getBounds(), defaults.getIcon (MessageWithIcon::Warning).getBounds());
    EXPECT_EQ (warning.getIconImage().getPixelAt (2, 2).getARGB(), 0xFF0000FFu);

    // type -1 removes it.
    f.run ("removeIcon = true;");
    MessageWithIcon removed (MessageWithIcon::Error, &f.laf, "Gone");
    EXPECT_FALSE (removed.getIconImage().isValid());
    EXPECT_EQ (removed.getWidth(), removed.getTextWidth());

    // A type without an icon: no image, no call.
    const auto before = f.numCalls ("drawAlertWindowIcon");
    EXPECT_FALSE (f.laf.getIcon (7).isValid());
    EXPECT_FALSE (f.laf.getIcon (-1).isValid());
    EXPECT_EQ (f.numCalls ("drawAlertWindowIcon"), before);
}

TEST (AlertWindowCallbacks, WithoutTheFunctionsTheBodyAndIconAreTheEngines)
{
    AlertFixture f ("var laf = Engine.createGlobalScriptLookAndFeel();");
    MessageWithIcon::LookAndFeelMethods defaults;

    for (int type = 0; type < 4; ++type)
    {
        const auto icon = f.laf.getIcon (type);
        ASSERT_TRUE (icon.isValid()) << type;
        EXPECT_TRUE (sameImages (icon.convertedToFormat (juce::Image::ARGB),
                                 defaults.getIcon (type).convertedToFormat (juce::Image::ARGB))) << type;
    }

    const auto s = f.laf.getMessageStyle();
    EXPECT_EQ (s.fontSize, 14.0f);
    EXPECT_EQ (s.textColour.getARGB(), 0xCCFFFFFFu);
    EXPECT_FALSE (s.customText);

    // Without any object the same.
    ScriptTestController other;
    ScriptedLookAndFeel::Laf bare (&other);
    EXPECT_EQ (bare.getIcon (MessageWithIcon::Question).getBounds(), defaults.getIcon (MessageWithIcon::Question).getBounds());
    EXPECT_FALSE (bare.getIcon (4).isValid());
}

TEST (AlertWindowCallbacks, TheWindowBoxGetsItsAreaAndTitle)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the message window is built as a real window: it needs a display";

    AlertFixture f;

    juce::AlertWindow window ("Samples missing", {}, juce::MessageBoxIconType::NoIcon);
    window.setLookAndFeel (&f.laf);
    window.addButton ("OK", 1);
    const auto image = snapshotOf (window);
    const auto size = window.getLocalBounds();
    window.setLookAndFeel (nullptr);

    const auto arg = f.lastArgument ("drawAlertWindow");
    const auto names = propertyNames (arg);
    ASSERT_GE (names.size(), 2);
    EXPECT_EQ (names[0], "area");
    EXPECT_EQ (names[1], "title");
    EXPECT_FALSE (names.contains ("parentType")) << "an ordinary window is in no tile";
    EXPECT_EQ (arg["title"].toString(), "Samples missing");
    EXPECT_EQ ((int) arg["area"][2], size.getWidth());
    EXPECT_EQ ((int) arg["area"][3], size.getHeight());
    EXPECT_EQ (image.getPixelAt (3, 3).getARGB(), 0xFF203040u);

    // Inside a tile the tile's type follows the title.
    ScriptTestController tileController;
    FloatingTile tile (&tileController, nullptr);
    auto panel = std::make_unique<PresetBrowserPanel> (&tile);
    auto* panelComponent = panel.get();
    tile.setContent (std::move (panel));

    panelComponent->setSize (600, 400);
    juce::AlertWindow inTile ("In a tile", {}, juce::MessageBoxIconType::NoIcon);
    panelComponent->addAndMakeVisible (inTile);
    inTile.setLookAndFeel (&f.laf);
    inTile.addButton ("OK", 1);
    snapshotOf (inTile);
    inTile.setLookAndFeel (nullptr);
    panelComponent->removeChildComponent (&inTile);

    const auto tiled = f.lastArgument ("drawAlertWindow");
    const auto tiledNames = propertyNames (tiled);
    ASSERT_GE (tiledNames.size(), 3);
    EXPECT_EQ (tiledNames[0] + "," + tiledNames[1] + "," + tiledNames[2], "area,title,parentType");
    EXPECT_EQ (tiled["title"].toString(), "In a tile");
    EXPECT_EQ (tiled["parentType"].toString(), "PresetBrowser");
}

TEST (DialogButtonCallbacks, TheButtonGetsItsStateAndTheColourItPasses)
{
    AlertFixture f;

    ScriptTestController tileController;
    FloatingTile tile (&tileController, nullptr);
    tile.setComponentID ("Browser");
    auto panel = std::make_unique<PresetBrowserPanel> (&tile);
    auto* panelComponent = panel.get();
    tile.setContent (std::move (panel));

    juce::TextButton button ("Cancel");
    panelComponent->addAndMakeVisible (button);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF112233));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF445566));
    button.setToggleState (true, juce::dontSendNotification);

    const auto image = paintButton (button, f.laf);
    EXPECT_EQ (image.getPixelAt (45, 14).getARGB(), 0xFFFF0000u);

    const auto arg = f.lastArgument ("drawDialogButton");
    // (then what the call adds for the component: its parent's name)
    auto names = propertyNames (arg);
    names.removeRange (10, names.size());
    EXPECT_EQ (names.joinIntoString (","), "id,area,text,enabled,over,down,value,bgColour,textColour,parentType");
    EXPECT_EQ (arg["id"].toString(), "Browser");
    EXPECT_EQ (arg["text"].toString(), "Cancel");
    EXPECT_TRUE ((bool) arg["enabled"]);
    EXPECT_FALSE ((bool) arg["over"]);
    EXPECT_FALSE ((bool) arg["down"]);
    EXPECT_TRUE ((bool) arg["value"]);
    EXPECT_EQ ((juce::int64) arg["bgColour"], (juce::int64) 0xFF445566) << "the colour of the toggled button";
    EXPECT_EQ ((juce::int64) arg["textColour"], (juce::int64) 0xE6FFFFFF);
    EXPECT_EQ (arg["parentType"].toString(), "PresetBrowser");

    // The script draws the label: the text draws nothing of its own.
    juce::Image text (juce::Image::ARGB, 90, 28, true);
    {
        juce::Graphics g (text);
        f.laf.drawButtonText (g, button, false, false);
    }
    EXPECT_EQ (countPixels (text, 0), 90 * 28);
    panelComponent->removeChildComponent (&button);
}

TEST (DialogButtonCallbacks, WithoutTheFunctionTheBrowsersOrTheAlertsStyleAndAfterAFailureTheLabelShows)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the message window is built as a real window: it needs a display";

    AlertFixture f ("var laf = Engine.createGlobalScriptLookAndFeel();");

    ScriptTestController tileController;
    FloatingTile tile (&tileController, nullptr);
    auto panel = std::make_unique<PresetBrowserPanel> (&tile);
    auto* panelComponent = panel.get();
    tile.setContent (std::move (panel));

    // Toggled on: the browser's style fills its highlight behind the text.
    juce::TextButton inBrowser ("Save");
    inBrowser.setToggleState (true, juce::dontSendNotification);
    panelComponent->addAndMakeVisible (inBrowser);

    juce::AlertWindow window ("Window", {}, juce::MessageBoxIconType::NoIcon);
    juce::TextButton inWindow ("Save");
    inWindow.setToggleState (true, juce::dontSendNotification);
    window.addAndMakeVisible (inWindow);

    DefaultPresetBrowserLookAndFeel browserStyle;
    AlertStyle alertStyle;

    const auto browserDrawn = paintButton (inBrowser, f.laf);
    const auto alertDrawn = paintButton (inWindow, f.laf);
    EXPECT_TRUE (sameImages (browserDrawn, paintButton (inBrowser, browserStyle)));
    EXPECT_TRUE (sameImages (alertDrawn, paintButton (inWindow, alertStyle)));
    EXPECT_FALSE (sameImages (browserDrawn, alertDrawn)) << "the two styles should differ";

    // A failing function: the failing paint replays (nothing drawn yet),
    // then the default background with its label, in the window too.
    f.run ("var k = 0;\n"
           "laf.registerFunction(\"drawDialogButton\", function(g, obj) { for (k in 5) {} });");
    paintButton (inWindow, f.laf);
    auto* object = dynamic_cast<ScriptedLookAndFeel*> (f.mc.getScriptLookAndFeel().get());
    ASSERT_NE (object, nullptr);
    EXPECT_TRUE (object->hasFailed());

    EXPECT_TRUE (sameImages (paintButton (inWindow, f.laf), alertDrawn));
    EXPECT_TRUE (sameImages (paintButton (inBrowser, f.laf), browserDrawn));

    panelComponent->removeChildComponent (&inBrowser);
}

TEST (AlertWindowCallbacks, AScriptDrawnMessageWindowMatchesItsImage)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the message window is built as a real window: it needs a display";

    AlertFixture f;
    f.run ("style = { textColour: 0xFFFFCC00, fontSize: 16, font: \"Lato\" };");

    // As the engine builds its windows: the body as custom component, the
    // buttons below it.
    auto laf = createAlertLookAndFeel (&f.mc);
    ASSERT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (laf.get()), nullptr);

    juce::AlertWindow window ("Replace", {}, juce::MessageBoxIconType::NoIcon);
    window.setLookAndFeel (laf.get());
    MessageWithIcon body (MessageWithIcon::Question, laf.get(), "Replace the preset?");
    window.addCustomComponent (&body);
    window.addButton ("OK", 1);
    window.addButton ("Cancel", 0);

    const auto image = snapshotOf (window);
    EXPECT_EQ (matchesReference (image, "script-drawn-message-window"), "");
    EXPECT_EQ (f.numCalls ("drawDialogButton"), 2);

    window.removeCustomComponent (0);
    window.setLookAndFeel (nullptr);
}

} // namespace vantor::test
