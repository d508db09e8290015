// The script panel on a controller whose engine does not run (what the
// message thread hands to the script thread pool runs at once): properties
// and methods, the paint routine and when it does not run, the canvas
// scale, loaded and fixed images, mouse and file events, the cursor, drags,
// timers, the loading callback, animations, popups, child panels and undo.
// Replayed drawings are checked pixel by pixel.

#include "core/lottie/RLottieAnimation.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/threads/SampleManager.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "tests/core/lottie/LottieTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/controls/MouseCallbackComponent.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::test
{
namespace
{

using Panel = ScriptingApi::Content::ScriptPanel;

// A compiled module whose onInit made the panel "p" ("Panel1", 20 x 10)
// with a paint routine that fills it red and counts its calls in "paints",
// then ran extraInit.
struct PanelFixture : public CompiledContentFixture
{
    explicit PanelFixture (const juce::String& extraInit = {})
        : CompiledContentFixture ("var paints = 0;\n"
                                  "const var p = Content.addPanel(\"Panel1\", 0, 0);\n"
                                  "p.set(\"width\", 20);\np.set(\"height\", 10);\n"
                                  "p.setPaintRoutine(function(g) { paints++; g.fillAll(0xFFFF0000); });\n"
                                  + extraInit)
    {
    }

    Panel& panel (const char* name = "Panel1") { return component<Panel> (name); }

    int paints() { return (int) eval ("paints"); }
};

// The panel's published drawing replayed into an image of its size.
juce::Image replay (Panel& panel, int width = 20, int height = 10)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    DrawActions::Handler::Iterator it (panel.getDrawActionHandler());
    it.render (g, nullptr);
    return image;
}

int countActions (Panel& panel)
{
    DrawActions::Handler::Iterator it (panel.getDrawActionHandler());
    int n = 0;

    while (it.getNextAction() != nullptr)
        ++n;

    return n;
}

// A 10 x 40 picture: its upper half red, its lower half blue, as a PNG in the
// test home; its path is the reference.
juce::String writeTallPicture (const juce::String& fileName, juce::Colour top, juce::Colour bottom)
{
    juce::Image picture (juce::Image::ARGB, 10, 40, true);

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixelAt (x, y, y < 20 ? top : bottom);

    const auto file = testHome().getChildFile ("PanelComponent").getChildFile (fileName);
    file.getParentDirectory().createDirectory();
    juce::MemoryOutputStream png;
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    EXPECT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));
    return file.getFullPathName().replace ("\\", "/");
}

// What listens to the cursor broadcaster (the widget's part).
struct CursorReceiver
{
    JUCE_DECLARE_WEAK_REFERENCEABLE (CursorReceiver)
};

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

} // namespace

//==============================================================================
TEST (PanelComponent, PropertiesDefaultsMethodsAndTheDataObject)
{
    PanelFixture f ("const var child = p.addChildPanel();\np.data.answer = 42;\n");
    auto& panel = f.panel();

    const std::vector<std::pair<const char*, juce::var>> defaults {
        { "borderSize", 2.0 }, { "borderRadius", 6.0 }, { "opaque", false }, { "allowDragging", 0 },
        { "allowCallbacks", "No Callbacks" }, { "popupMenuItems", "" }, { "popupOnRightClick", true },
        { "popupMenuAlign", false }, { "selectedPopupIndex", -1 }, { "stepSize", 0.0 }, { "enableMidiLearn", false },
        { "holdIsRightClick", true }, { "isPopupPanel", false }, { "bufferToImage", false },
        { "saveInPreset", false }, { "textColour", (juce::int64) 0x23FFFFFF }, { "itemColour", (juce::int64) 0x30000000 },
        { "itemColour2", (juce::int64) 0x30000000 }
    };

    ASSERT_EQ (panel.getNumIds(), 41);
    EXPECT_EQ (panel.getIdFor (27).toString(), "borderSize");
    EXPECT_EQ (panel.getIdFor (40).toString(), "bufferToImage");

    for (const auto& [id, value] : defaults)
        EXPECT_EQ (panel.getPropertyByName (id), value) << id;

    EXPECT_TRUE (panel.isDeactivated ("linkedTo"));
    EXPECT_TRUE (panel.isDeactivated ("isPluginParameter"));
    EXPECT_TRUE (panel.isAutomatable());
    EXPECT_EQ (panel.getPropertyOptions ("allowCallbacks"), MouseCallbackComponent::getCallbackLevels());

    // A child starts at (4, 5) with the panel's size defaults.
    EXPECT_EQ (f.eval ("[child.get(\"x\"), child.get(\"y\"), child.getWidth(), child.getHeight()]"),
               juce::var (juce::Array<juce::var> { 4, 5, 100, 50 }));

    const std::vector<std::pair<const char*, int>> methods {
        { "repaint", 0 }, { "repaintImmediately", 0 }, { "setPaintRoutine", 1 }, { "setImage", 3 },
        { "setMouseCallback", 1 }, { "setLoadingCallback", 1 }, { "setTimerCallback", 1 }, { "setFileDropCallback", 3 },
        { "startTimer", 1 }, { "stopTimer", 0 }, { "loadImage", 2 }, { "unloadAllImages", 0 }, { "isImageLoaded", 1 },
        { "setDraggingBounds", 1 }, { "setPopupData", 2 }, { "setPanelValueWithUndo", 3 }, { "showAsPopup", 1 },
        { "closeAsPopup", 0 }, { "setIsModalPopup", 1 }, { "isVisibleAsPopup", 0 }, { "addChildPanel", 0 },
        { "removeFromParent", 0 }, { "getChildPanelList", 0 }, { "getParentPanel", 0 }, { "setMouseCursor", 3 },
        { "getAnimationData", 0 }, { "setAnimation", 1 }, { "setAnimationFrame", 1 }, { "startExternalFileDrag", 3 },
        { "startInternalDrag", 1 }
    };

    for (const auto& [name, numArgs] : methods)
    {
        int index = -1, n = -1;
        EXPECT_TRUE (panel.getIndexAndNumArgsForFunction (name, index, n)) << name;
        EXPECT_EQ (n, numArgs) << name;
    }

    // The debugger's seven entries, built once.
    EXPECT_EQ (panel.getNumChildren(), 7);
    ASSERT_NE (panel.getChild (0), nullptr);
    EXPECT_EQ (panel.getChild (0)->getNameText(), "%PARENT%.data");
    EXPECT_EQ (panel.getChild (1)->getNameText(), "%PARENT%.childPanels");
    EXPECT_EQ (panel.getChild (2)->getNameText(), "%PARENT%.paintRoutine");
    EXPECT_NE (panel.getChild (6), nullptr);
    EXPECT_EQ (panel.getChild (7), nullptr);
    EXPECT_EQ (panel.getChild (0).get(), panel.getChild (0).get());

    // The default value as a single-precision number, 0 for what is none.
    for (const auto& [stored, expected] : { std::pair<juce::var, double> { 0.25, 0.25 }, { "text", 0.0 }, { 1.0e300, 0.0 } })
    {
        f.run ("p.setValue(7);");
        panel.setComponentProperty ("defaultValue", stored, false);
        panel.resetValueToDefault();
        EXPECT_EQ ((double) panel.getValue(), expected) << stored.toString();
    }

    // The one constant: the same object, emptied before a recompilation.
    ASSERT_EQ (panel.getNumConstants(), 1);
    EXPECT_EQ (panel.getConstantName (0).toString(), "data");
    const auto data = panel.getConstantValue (0);
    EXPECT_EQ ((int) data["answer"], 42);

    f.module.doc ("onInit").setTextNow ("const var p = Content.addPanel(\"Panel1\", 0, 0);\nvar seen = p.data.answer;\n");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_FALSE (f.eval ("seen").isInt());
    EXPECT_FALSE (data.getDynamicObject()->hasProperty ("answer"));
    EXPECT_EQ (f.panel().getConstantValue (0).getObject(), data.getObject());
}

TEST (PanelComponent, APaintRoutineRecordsWhatIsReplayedWithOneFlushPerPaint)
{
    PanelFixture f;
    auto& panel = f.panel();

    // Nothing painted during onInit.
    EXPECT_EQ (f.paints(), 0);
    EXPECT_EQ (countActions (panel), 0);

    f.run ("p.repaint();");
    EXPECT_EQ (f.paints(), 1);

    const auto image = replay (panel);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xFFFF0000));
    EXPECT_EQ (image.getPixelAt (19, 9), juce::Colour (0xFFFF0000));

    // Each call publishes its own recording: a second paint does not append.
    const auto actionsAfterOne = countActions (panel);
    EXPECT_GT (actionsAfterOne, 0);
    f.run ("p.repaintImmediately();");
    EXPECT_EQ (f.paints(), 2);
    EXPECT_EQ (countActions (panel), actionsAfterOne);

    // The base's repaint message repaints a panel as well.
    f.run ("p.sendRepaintMessage();");
    EXPECT_EQ (f.paints(), 3);

    // An error of the routine escapes nothing.
    f.run ("p.setPaintRoutine(function(g) { paints++; undefinedFunction(); });");
    EXPECT_EQ (f.paints(), 4);
}

// A repaint the routine asks for itself comes after the routine, a frame
// later, instead of painting inside it (159 nested paints, then nothing
// published): the routine never runs inside itself.
TEST (PanelComponent, ARepaintAskedInsideThePaintRoutineComesAfterIt)
{
    PanelFixture f (selfRepaintingRoutine ("if (paints < 4) this.repaint();"));
    auto& panel = f.panel();

    f.run ("p.repaint();");
    EXPECT_EQ (f.paints(), 1);
    EXPECT_GT (countActions (panel), 0);

    ASSERT_TRUE (pumpUntil ([&] { return f.paints() >= 4; }, 10000)) << "the repaints the routine asked for";
    EXPECT_EQ ((int) f.eval ("deepest"), 1);
    EXPECT_EQ (replay (panel).getPixelAt (10, 5), juce::Colour (0xFF00FF00));

    // None comes once the routine asks for none.
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (f.paints(), 4);
}

// The routine's error goes to the console once while it repeats.
TEST (PanelComponent, APaintRoutinesErrorIsToldOnceWhileItRepeats)
{
    PanelFixture f ("var fail = true;\n"
                    "var a = [];\n"
                    "p.setPaintRoutine(function(g) { paints++; if (fail) a[1000000000] = 1; });\n");
    const auto lines = [&f]
    {
        f.mc.getConsoleHandler().handleAsyncUpdate();
        auto text = juce::StringArray::fromLines (f.mc.getConsoleHandler().getConsoleData().getAllContent());
        text.removeEmptyStrings();
        return text;
    };

    f.run ("p.repaint(); p.repaint(); p.repaint();");
    EXPECT_EQ (f.paints(), 3);
    auto text = lines();
    ASSERT_EQ (text.size(), 1) << text.joinIntoString ("\n");
    EXPECT_TRUE (text[0].contains ("is too large")) << text[0];

    // After a paint that went well, the next failure is told again.
    f.run ("fail = false; p.repaint(); fail = true; p.repaint();");
    EXPECT_EQ (lines().size(), 2) << lines().joinIntoString ("\n");
}

TEST (PanelComponent, PanelsThatCannotBeSeenOrAreTooSmallDoNotPaint)
{
    struct Case
    {
        const char* setup;
        bool paints;
    };

    const Case cases[] = {
        { "", true },
        { "p.set(\"width\", 0);", false },
        { "p.set(\"width\", 0.4);", false },
        { "p.set(\"visible\", false);", false },
        { "p.set(\"parentComponent\", \"Outer\"); outer.set(\"visible\", false);", false },
        { "p.set(\"isPopupPanel\", true);", false },
        { "p.set(\"isPopupPanel\", true); p.showAsPopup(false);", true },
    };

    for (const auto& c : cases)
    {
        PanelFixture f ("const var outer = Content.addPanel(\"Outer\", 0, 0);\n");
        f.run (juce::String ("paints = 0;") + c.setup + "paints = 0;\np.repaint();");
        EXPECT_EQ (f.paints() > 0, c.paints) << c.setup;
    }

    // A repaint during onInit paints nothing, and neither does a panel's
    // "visible" change before onInit ends.
    PanelFixture f ("p.repaint();\np.set(\"visible\", false);\np.set(\"visible\", true);\n");
    EXPECT_EQ (f.paints(), 0);

    // Showing and hiding it afterwards repaints it (and the panels inside).
    f.run ("p.set(\"visible\", false); p.set(\"visible\", true);");
    EXPECT_EQ (f.paints(), 1);
}

TEST (PanelComponent, TheCanvasScaleIsTheGlobalScaleTimesTheResolutionFactorAtMostTwo)
{
    struct Case
    {
        double globalScale;
        bool highResolution;
        float expected;
    };

    const Case cases[] = { { 1.0, false, 1.0f }, { 1.0, true, 2.0f }, { 1.5, false, 1.5f }, { 1.5, true, 2.0f },
                           { 0.75, true, 1.5f } };

    for (const auto& c : cases)
    {
        PanelFixture f;
        dynamic_cast<GlobalSettingManager&> (f.mc).setGlobalScaleFactor (c.globalScale, juce::dontSendNotification);
        f.module.content().setUseHighResolutionForPanels (c.highResolution);

        EXPECT_FLOAT_EQ (f.panel().getCanvasScale(), c.expected) << c.globalScale;
        EXPECT_EQ (f.panel().getCanvasBounds(), juce::Rectangle<int> (0, 0, (int) (c.expected * 20), (int) (c.expected * 10)));
    }

    // Sizes out of int's range are taken within it (a side of 0 paints
    // nothing).
    {
        PanelFixture f;
        const std::pair<const char*, int> sides[] = { { "1e12", std::numeric_limits<int>::max() }, { "-1e12", 0 }, { "-3", 0 },
                                                       { "Math.sqrt(-1)", 0 }, { "1 / 0", 0 } };

        for (const auto& [side, expected] : sides)
        {
            f.run (juce::String ("p.set(\"width\", ") + side + ");");
            EXPECT_EQ (f.panel().getCanvasBounds().getWidth(), expected) << side;
        }
    }

    // A width that scales below one pixel never paints.
    PanelFixture f ("p.set(\"width\", 0.6);\n");
    dynamic_cast<GlobalSettingManager&> (f.mc).setGlobalScaleFactor (1.5, juce::dontSendNotification);
    f.run ("p.repaint();");
    EXPECT_EQ (f.paints(), 0);
}

TEST (PanelComponent, LoadedImagesAreKeptOncePerPrettyName)
{
    const auto red = writeTallPicture ("red.png", juce::Colours::red, juce::Colours::red);
    const auto blue = writeTallPicture ("blue.png", juce::Colours::blue, juce::Colours::blue);
    PanelFixture f;
    auto& panel = f.panel();

    ScopedMisuseTexts misuse;
    f.run ("p.loadImage(" + quoted (red) + ", \"pic\"); p.loadImage(" + quoted (red) + ", \"pic\");");
    EXPECT_EQ (panel.getNumLoadedImages(), 1);
    EXPECT_TRUE ((bool) f.eval ("p.isImageLoaded(\"pic\")"));
    EXPECT_EQ (panel.getLoadedImage ("pic").getPixelAt (0, 0), juce::Colour (juce::Colours::red));

    f.run ("p.loadImage(" + quoted (blue) + ", \"pic\");");
    EXPECT_EQ (panel.getNumLoadedImages(), 1);
    EXPECT_EQ (panel.getLoadedImage ("pic").getPixelAt (0, 0), juce::Colour (juce::Colours::blue));

    f.run ("p.loadImage(\"/nowhere/missing.png\", \"gone\");");
    EXPECT_EQ (panel.getNumLoadedImages(), 1);
    EXPECT_TRUE (misuse.texts().contains ("Image /nowhere/missing.png not found. "));

    f.run ("p.unloadAllImages();");
    EXPECT_FALSE ((bool) f.eval ("p.isImageLoaded(\"pic\")"));
    EXPECT_FALSE (panel.getLoadedImage ("pic").isValid());
}

TEST (PanelComponent, AFixedImageShowsItsClippedStripAndEndsThePaintRoutine)
{
    const auto picture = writeTallPicture ("tall.png", juce::Colours::red, juce::Colours::blue);

    // The 10 x 40 picture in a 20 x 10 panel: strips 10 x 5; an offset past
    // the end shows the bottom strip.
    {
        PanelFixture f ("p.loadImage(" + quoted (picture) + ", \"tall\");\n");
        f.run ("p.setImage(\"tall\", 0, 1000);");
        const auto image = replay (f.panel());
        EXPECT_EQ (image.getPixelAt (10, 5), juce::Colour (juce::Colours::blue));
        EXPECT_EQ (countActions (f.panel()), 1);

        f.run ("p.setImage(\"tall\", 0, 0);");
        EXPECT_EQ (replay (f.panel()).getPixelAt (10, 5), juce::Colour (juce::Colours::red));

        // The routine is gone for good: a new one paints nothing.
        f.run ("p.setPaintRoutine(function(g) { paints++; }); p.repaint();");
        EXPECT_EQ (f.paints(), 0);
        EXPECT_TRUE (f.panel().usesFixedImageClip());
    }

    struct Case
    {
        const char* call;
        const char* report;
    };

    const Case emptyCases[] = {
        { "p.setImage(\"tall\", 3, 4);", "Can't offset both dimensions. Either x or y must be 0" },
        { "p.set(\"width\", 0); p.setImage(\"tall\", 0, 0);", nullptr },
        { "p.setImage(\"neverLoaded\", 0, 0);", nullptr },
    };

    for (const auto& c : emptyCases)
    {
        PanelFixture f ("p.loadImage(" + quoted (picture) + ", \"tall\");\n");
        f.run ("p.repaint();");
        ASSERT_GT (countActions (f.panel()), 0);

        ScopedMisuseTexts misuse;
        f.run (c.call);
        EXPECT_EQ (countActions (f.panel()), 0) << c.call;
        EXPECT_TRUE (f.panel().usesFixedImageClip()) << c.call;

        if (c.report != nullptr)
            EXPECT_TRUE (misuse.texts().contains (c.report)) << c.call;
    }
}

//==============================================================================
// Large pictures from disk (scripting/graphics/DeferredImages.h)

// A picture of the size, its left half `left`, its right half `right`, as a
// PNG in the test home (small on disk: two flat colours); its path.
juce::String writeWidePicture (const juce::String& fileName, int width, int height, juce::Colour left, juce::Colour right)
{
    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    g.setColour (left);
    g.fillRect (0, 0, width / 2, height);
    g.setColour (right);
    g.fillRect (width / 2, 0, width - width / 2, height);

    const auto file = testHome().getChildFile ("PanelComponent").getChildFile (fileName);
    file.getParentDirectory().createDirectory();
    juce::MemoryOutputStream png;
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    EXPECT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));
    return file.getFullPathName().replace ("\\", "/");
}

// A picture of 2048 x 1024 (beyond what is decoded at once) loaded by path:
// it counts as loaded, is not decoded while onInit runs, draws nothing at
// its first paint (no placeholder, no complaint) and comes, reduced to
// twice the drawn width, from the decoding thread, which repaints the panel.
// A second panel that loads the same file shares the decoding.
TEST (PanelComponent, ALargePictureFromDiskIsDecodedReducedAfterItsFirstPaintAndRepaints)
{
    const auto big = writeWidePicture ("wide.png", 2048, 1024, juce::Colours::red, juce::Colours::blue);
    PanelFixture f ("p.set(\"width\", 200);\np.set(\"height\", 100);\n"
                    "p.loadImage(" + quoted (big) + ", \"big\");\n"
                    "p.setPaintRoutine(function(g) { paints++; g.drawImage(\"big\", [0, 0, 200, 100], 0, 0); });\n"
                    "const var q = Content.addPanel(\"Panel2\", 0, 0);\n"
                    "q.loadImage(" + quoted (big) + ", \"same\");\n");
    auto& panel = f.panel();

    EXPECT_TRUE ((bool) f.eval ("p.isImageLoaded(\"big\")"));
    EXPECT_FALSE (panel.getLoadedImage ("big").isValid()) << "not decoded when it was loaded";

    ScopedMisuseTexts misuse;
    f.run ("p.repaint();");
    ASSERT_TRUE (pumpUntil ([&] { return f.paints() >= 1; })) << "the first paint";
    EXPECT_EQ (countActions (panel), 0) << "nothing drawn of it yet";

    ASSERT_TRUE (pumpUntil ([&] { return panel.getLoadedImage ("big").isValid() && f.paints() >= 2; }, 20000))
        << "the decoded picture and the paint after it";

    const auto image = panel.getLoadedImage ("big");
    EXPECT_GE (image.getWidth(), 400);
    EXPECT_LT (image.getWidth(), 800);
    EXPECT_EQ (image.getHeight() * 2, image.getWidth());

    ASSERT_TRUE (pumpUntil ([&] { return countActions (panel) > 0; })) << "the picture drawn";
    const auto drawn = replay (panel, 200, 100);
    EXPECT_EQ (drawn.getPixelAt (50, 50), juce::Colour (juce::Colours::red));
    EXPECT_EQ (drawn.getPixelAt (150, 50), juce::Colour (juce::Colours::blue));
    EXPECT_FALSE (misuse.texts().contains ("not found")) << misuse.texts().joinIntoString ("|");

    // One decoding for both panels.
    EXPECT_TRUE (f.component<Panel> ("Panel2").getLoadedImage ("same") == image);
}

// A picture whose header is fine but whose data is not: it stops counting
// as loaded once its decoding failed, and the panel is painted again, so
// its routine can draw a stand-in.
TEST (PanelComponent, ALargePictureThatCannotBeDecodedTurnsUnloadedAndRepaints)
{
    const auto path = writeWidePicture ("broken-wide.png", 2048, 1024, juce::Colours::red, juce::Colours::blue);
    juce::MemoryBlock bytes;
    juce::File (path).loadFileAsData (bytes);

    for (size_t i = 60; i < bytes.getSize() - 12; ++i)
        static_cast<char*> (bytes.getData())[i] = 0x55;

    juce::File (path).replaceWithData (bytes.getData(), bytes.getSize());
    const auto standIn = writeTallPicture ("stand-in.png", juce::Colours::green, juce::Colours::green);

    PanelFixture f ("p.loadImage(" + quoted (path) + ", \"bad\");\n"
                    "p.loadImage(" + quoted (standIn) + ", \"stand-in\");\n"
                    "p.setPaintRoutine(function(g) { paints++; g.drawImage(p.isImageLoaded(\"bad\") ? \"bad\" : \"stand-in\", [0, 0, 20, 10], 0, 0); });\n");

    EXPECT_TRUE ((bool) f.eval ("p.isImageLoaded(\"bad\")")) << "its header is that of a picture";
    f.run ("p.repaint();");
    ASSERT_TRUE (pumpUntil ([&] { return ! (bool) f.eval ("p.isImageLoaded(\"bad\")") && f.paints() >= 2; }, 20000))
        << "the failed decoding and the paint after it";
    ASSERT_TRUE (pumpUntil ([&] { return countActions (f.panel()) > 0; }));
    EXPECT_EQ (replay (f.panel()).getPixelAt (10, 5), juce::Colour (juce::Colours::green)) << "the stand-in";
}

// The instance goes while a picture of 8192 x 1024 is being decoded: the
// decoding stops within a row and nothing waits for it.
TEST (PanelComponent, AnInstanceDeletedWhileItsPictureIsDecodedGoesAtOnce)
{
    const auto huge = writeWidePicture ("huge.png", 8192, 1024, juce::Colours::red, juce::Colours::blue);

    for (int round = 0; round < 3; ++round)
    {
        auto f = std::make_unique<PanelFixture> ("p.set(\"width\", 200);\np.set(\"height\", 100);\n"
                                                 "p.loadImage(" + quoted (huge) + ", \"huge\");\n"
                                                 "p.setPaintRoutine(function(g) { paints++; g.drawImage(\"huge\", [0, 0, 200, 100], 0, 0); });\n");
        f->run ("p.repaint();");
        ASSERT_TRUE (pumpUntil ([&] { return f->paints() >= 1; })) << "the paint that asks for the picture";
        pumpFor (round * 100);
        f.reset();
    }
}

//==============================================================================
TEST (PanelComponent, MouseAndFileEventsReachTheirCallbacksOnlyOnceTheyMay)
{
    PanelFixture f ("var events = [];\nvar files = [];\n"
                    "p.setMouseCallback(function(e) { events.push(e); });\n"
                    "p.setFileDropCallback(\"Drop Only\", \"*.wav\", function(f) { files.push(f); });\n");
    auto& panel = f.panel();

    juce::DynamicObject::Ptr event (new juce::DynamicObject());
    event->setProperty ("clicked", true);
    const juce::var eventValue (event.get());

    // onInit is running: dropped.
    f.module.content().openInitWindow();
    f.module.content().releaseScriptReferences();
    panel.handleMouseEvent (eventValue);
    EXPECT_EQ ((int) f.eval ("events.length"), 0);
    f.module.content().closeInitWindow();

    // The callbacks were cleared with the script references: set again.
    f.run ("p.setMouseCallback(function(e) { events.push(e); });");
    panel.handleMouseEvent (eventValue);
    ASSERT_EQ ((int) f.eval ("events.length"), 1);

    // Run at once on the message thread: the callback got the object itself.
    EXPECT_EQ (f.eval ("events[0]").getObject(), event.get());

    // The file-drop callback is kept across the clean-up.
    juce::DynamicObject::Ptr drop (new juce::DynamicObject());
    drop->setProperty ("drop", true);
    drop->setProperty ("fileName", "/samples/a.WAV");
    panel.handleFileDropEvent (juce::var (drop.get()));
    EXPECT_EQ (f.eval ("files[0].fileName").toString(), "/samples/a.WAV");
    EXPECT_EQ (panel.getFileDropLevel(), "Drop Only");
    EXPECT_EQ (panel.getFileDropExtension(), "*.wav");

    // A panel neither registered nor listed drops them.
    f.run ("var looseEvents = 0;\nvar countLoose = function(e) { looseEvents++; };");
    Panel::Ptr loose (new Panel (&panel));
    loose->setMouseCallback (f.eval ("countLoose"));
    loose->handleMouseEvent (eventValue);
    EXPECT_FALSE (loose->isRegisteredOrListed());
    EXPECT_EQ ((int) f.eval ("looseEvents"), 0);

    // A child made by addChildPanel is registered.
    f.run ("const var c = p.addChildPanel(); c.setMouseCallback(function(e) { looseEvents++; });");
    dynamic_cast<Panel*> (f.eval ("c").getObject())->handleMouseEvent (eventValue);
    EXPECT_EQ ((int) f.eval ("looseEvents"), 1);
}

TEST (PanelComponent, CallbackLevelsFileDropLevelsAndEventKindsAreNamed)
{
    const juce::StringArray levelIds { "NoCallbacks", "PopupMenuOnly", "ClicksOnly", "ClicksAndEnter", "Drag", "AllCallbacks" };

    for (int i = 0; i < levelIds.size(); ++i)
        EXPECT_EQ (MouseCallbackComponent::getCallbackLevelIdentifier (i).toString(), levelIds[i]);

    const juce::StringArray kinds { "Moved", "Dragged", "Clicked", "DoubleClicked", "MouseUp", "Entered", "FileMove",
                                    "FileEnter", "FileExit", "FileDrop", "Nothing" };

    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ (MouseCallbackComponent::getActionIdentifier (i).toString(), kinds[i]);

    for (const int outside : { -1, 6 })
        EXPECT_FALSE (MouseCallbackComponent::getCallbackLevelIdentifier (outside).isValid()) << outside;

    for (const int outside : { -1, 11 })
        EXPECT_FALSE (MouseCallbackComponent::getActionIdentifier (outside).isValid()) << outside;

    EXPECT_EQ (MouseCallbackComponent::getFileCallbackLevel ("Drop & Hover"), 2);
    EXPECT_EQ (MouseCallbackComponent::getFileCallbackLevel ("All Callbacks"), 3);
    EXPECT_EQ (MouseCallbackComponent::getFileCallbackLevel ("drop only"), -1);
}

TEST (PanelComponent, TheCursorReportsWhatIsWrongAndIsSentOnceForEveryCall)
{
    PanelFixture f ("const var path = Content.createPath();\npath.addArc([0, 0, 1, 1], 0, 3.0);\n");
    auto& panel = f.panel();

    CursorReceiver receiver;

    int received = 0;
    panel.getCursorBroadcaster().addListener (receiver, [&received] (CursorReceiver&, Panel::MouseCursorInfo) { ++received; }, false);

    struct Case
    {
        const char* call;
        const char* report;
        int type;
        bool hasPath;
        juce::Point<float> hitPoint;
    };

    const Case cases[] = {
        { "p.setMouseCursor(\"CrosshairCursor\", 0xFF00FF00, [0.5, 0.5]);", nullptr, 5, false, {} },
        { "p.setMouseCursor(path, 0xFF00FF00, [0.25, 0.5]);", nullptr, 10, true, { 0.25f, 0.5f } },
        { "p.setMouseCursor(path, 0xFF00FF00, [1, 0]);", "hitPoint must be within [0, 0, 1, 1] area", 10, true, { 1.0f, 0.0f } },
        { "p.setMouseCursor(path, 0xFF00FF00, [1]);", "hitPoint must be a [x, y] array", 10, true, { 1.0f, 0.0f } },
        { "p.setMouseCursor(12, 0xFF00FF00, [0, 0]);", "pathIcon is not a path", 10, true, { 1.0f, 0.0f } },
        // A hit point beyond float's range is taken at its largest value.
        { "p.setMouseCursor(path, 0xFF00FF00, [1e300, 0]);", "hitPoint must be within [0, 0, 1, 1] area", 10, true,
          { std::numeric_limits<float>::max(), 0.0f } },
        { "p.setMouseCursor(\"NoSuchCursor\", 0, 0);", "Unknown Cursor name. Use the JUCE enum as string", 2, false, {} },
    };

    for (const auto& c : cases)
    {
        ScopedMisuseTexts misuse;
        const auto before = received;
        f.run (c.call);

        ASSERT_TRUE (pumpUntil ([&] { return received > before; })) << c.call << " was not sent";
        pumpFor (20);
        EXPECT_EQ (received, before + 1) << c.call;

        const auto info = panel.getMouseCursorInfo();
        EXPECT_EQ (info.hitPoint, c.hitPoint) << c.call;
        EXPECT_EQ (! info.path.isEmpty(), c.hasPath) << c.call;

        if (! c.hasPath)
        {
            EXPECT_EQ (info.cursorType, c.type) << c.call;
            EXPECT_EQ (info.colour, 0xFFFFFFFFu) << c.call;
        }
        else
        {
            EXPECT_EQ (info.colour, 0xFF00FF00u) << c.call;
        }

        if (c.report != nullptr)
            EXPECT_TRUE (misuse.texts().contains (c.report)) << c.call << ": " << misuse.texts().joinIntoString ("|");
        else
            EXPECT_TRUE (misuse.texts().isEmpty()) << c.call << ": " << misuse.texts().joinIntoString ("|");
    }
}

TEST (PanelComponent, DragBoundsAndTheTwoDragsAScriptStarts)
{
    PanelFixture f ("var finished = 0;\n");
    auto& panel = f.panel();

    f.run ("p.setDraggingBounds([0, 0, 100, 50]);");
    EXPECT_EQ (panel.getDragBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    f.run ("p.setDraggingBounds(12);");
    EXPECT_TRUE (panel.getDragBounds().isEmpty());

    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    EXPECT_FALSE ((bool) f.eval ("p.startExternalFileDrag([], false, function() { finished++; })"));
    EXPECT_FALSE ((bool) f.eval ("p.startExternalFileDrag([12, {}], false, function() { finished++; })"));
    EXPECT_TRUE (dialogs.fileDrags.isEmpty());

    EXPECT_TRUE ((bool) f.eval ("p.startExternalFileDrag(\"/samples/a.wav\", true, function() { finished++; })"));
    EXPECT_EQ ((int) f.eval ("finished"), 1);
    EXPECT_EQ (dialogs.fileDrags, juce::StringArray ("/samples/a.wav"));

    // Without a renderer the internal drag still answers true; the first
    // renderer that takes it gets the start query.
    EXPECT_TRUE ((bool) f.eval ("p.startInternalDrag({paintRoutine: 0})"));

    struct Renderer : public ScriptingApi::Content::RebuildListener
    {
        explicit Renderer (bool a) : accepts (a) {}
        void componentsRebuilt() override {}

        bool onDragAction (ScriptingApi::Content::DragAction action, ScriptComponent* source, juce::var& data) override
        {
            actions.add ((int) action);
            lastSource = source;
            lastData = data;
            return accepts;
        }

        bool accepts;
        juce::Array<int> actions;
        ScriptComponent* lastSource = nullptr;
        juce::var lastData;
    };

    Renderer refusing (false), accepting (true), late (true);
    f.module.content().addRebuildListener (&refusing);
    f.module.content().addRebuildListener (&accepting);
    f.module.content().addRebuildListener (&late);

    EXPECT_TRUE ((bool) f.eval ("p.startInternalDrag({dragCallback: 1})"));
    EXPECT_EQ (refusing.actions, juce::Array<int> ({ 0 }));
    EXPECT_EQ (accepting.actions, juce::Array<int> ({ 0 }));
    EXPECT_TRUE (late.actions.isEmpty());
    EXPECT_EQ (accepting.lastSource, &panel);
    EXPECT_EQ ((int) accepting.lastData["dragCallback"], 1);

    f.module.content().removeRebuildListener (&refusing);
    f.module.content().removeRebuildListener (&accepting);
    f.module.content().removeRebuildListener (&late);
}

//==============================================================================
TEST (PanelComponent, TimersKeepTheirIntervalWhileSuspendedAndTickThroughThePool)
{
    PanelFixture f ("var ticks = 0;\np.setTimerCallback(function() { ticks++; });\n");
    auto& panel = f.panel();

    f.module.content().setPanelTimersSuspended (true);
    f.run ("p.startTimer(40);");
    EXPECT_EQ (panel.getTimerInterval(), 40);
    EXPECT_FALSE (panel.isTimerRunning());

    f.module.content().setPanelTimersSuspended (false);
    EXPECT_TRUE (panel.isTimerRunning());
    ASSERT_TRUE (pumpUntil ([&] { return (int) f.eval ("ticks") >= 2; })) << "two timer ticks";

    f.run ("p.stopTimer(); p.stopTimer();");
    EXPECT_EQ (panel.getTimerInterval(), -1);
    EXPECT_FALSE (panel.isTimerRunning());

    // Resuming a stopped timer starts nothing.
    f.module.content().setPanelTimersSuspended (true);
    f.module.content().setPanelTimersSuspended (false);
    EXPECT_FALSE (panel.isTimerRunning());

    // A negative interval stops the timer: it neither ticks (JUCE would
    // every millisecond) nor starts at a resume.
    f.run ("p.startTimer(40); p.startTimer(-1);");
    EXPECT_EQ (panel.getTimerInterval(), -1);
    EXPECT_FALSE (panel.isTimerRunning());
    f.module.content().setPanelTimersSuspended (true);
    f.module.content().setPanelTimersSuspended (false);
    EXPECT_FALSE (panel.isTimerRunning());

    // A recompilation stops a running timer.
    f.run ("p.startTimer(1000);");
    EXPECT_TRUE (panel.isTimerRunning());
    f.module.content().releaseScriptReferences();
    EXPECT_EQ (panel.getTimerInterval(), -1);
    EXPECT_FALSE (panel.isTimerRunning());
}

// The release when the engine goes for good clears the panel's routines;
// later releases skip their walk only until a compilation opens the init
// window again: the new script's routines go with the next release.
TEST (PanelComponent, AReleaseForGoodHoldsOnlyUntilTheNextCompilation)
{
    PanelFixture f ("p.setTimerCallback(function() {});\np.startTimer(1000);\n");
    ASSERT_TRUE (f.panel().hasPaintRoutine());
    ASSERT_TRUE (f.panel().isTimerRunning());

    f.module.content().releaseScriptReferencesForGood();
    EXPECT_FALSE (f.panel().hasPaintRoutine());
    EXPECT_FALSE (f.panel().isTimerRunning());

    const auto r = compileAndWait (f.module);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    auto& panel = f.panel();
    ASSERT_TRUE (panel.hasPaintRoutine()) << "the recompiled script's routine";
    ASSERT_TRUE (panel.isTimerRunning()) << "the recompiled script's timer";

    f.module.content().releaseScriptReferences();
    EXPECT_FALSE (panel.hasPaintRoutine());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (panel.getTimerInterval(), -1);
}

TEST (PanelComponent, AnimationFramesAreClampedAndTheDataFollowsTheAnimation)
{
    PanelFixture f;
    auto& panel = f.panel();

    const auto none = f.eval ("p.getAnimationData()");
    EXPECT_EQ (juce::JSON::toString (none, true), "{\"active\": false, \"currentFrame\": 0, \"numFrames\": 0, \"frameRate\": 0}");

    f.run ("p.setAnimationFrame(3);");
    EXPECT_EQ ((int) f.eval ("p.getAnimationData().currentFrame"), 0);

    panel.setAnimation (movingSquareJson());
    ASSERT_TRUE (panel.isAnimationActive());
    const auto numFrames = (int) f.eval ("p.getAnimationData().numFrames");
    ASSERT_GT (numFrames, 0);
    EXPECT_GT ((double) f.eval ("p.getAnimationData().frameRate"), 0.0);

    struct FrameCase
    {
        int requested, expected;
    };

    for (const auto& c : { FrameCase { -5, 0 }, FrameCase { 2, 2 }, FrameCase { numFrames + 7, numFrames } })
    {
        f.run ("p.setAnimationFrame(" + juce::String (c.requested) + ");");
        EXPECT_EQ ((int) f.eval ("p.getAnimationData().currentFrame"), c.expected) << c.requested;
    }

    // "width" and "height" resize it.
    f.run ("p.set(\"width\", 30);");
    int canvasWidth = 0;
    panel.withAnimation ([&] (RLottieAnimation& a) { canvasWidth = a.getCanvas().getWidth(); });
    EXPECT_EQ (canvasWidth, 60);

    f.run ("p.setAnimation(\"\");");
    EXPECT_FALSE ((bool) f.eval ("p.getAnimationData().active"));
    EXPECT_FALSE (panel.withAnimation ([] (RLottieAnimation&) {}));
}

TEST (PanelComponent, PopupsAreListedByTheContentAndClosedTogether)
{
    PanelFixture f ("const var q = Content.addPanel(\"Panel2\", 0, 0);\n");
    auto& content = f.module.content();

    f.run ("p.showAsPopup(false); p.showAsPopup(false);");
    EXPECT_EQ (content.getNumPopupPanels(), 2);
    EXPECT_TRUE ((bool) f.eval ("p.isVisibleAsPopup()"));

    f.run ("q.showAsPopup(true);");
    EXPECT_FALSE ((bool) f.eval ("p.isVisibleAsPopup()"));
    EXPECT_TRUE ((bool) f.eval ("q.isVisibleAsPopup()"));
    EXPECT_EQ (content.getNumPopupPanels(), 1);

    f.run ("q.closeAsPopup(); q.setIsModalPopup(true);");
    EXPECT_FALSE ((bool) f.eval ("q.isVisibleAsPopup()"));
    EXPECT_TRUE (f.panel ("Panel2").isModalPopup());
    EXPECT_EQ (content.getNumPopupPanels(), 1);

    // The data is stored before a bad position throws.
    const auto r = f.module.run ("p.setPopupData({Type: \"Keyboard\"}, [1, 2, 3]);");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("Rectangle array needs 4 elements")) << r.getErrorMessage();
    EXPECT_EQ (f.panel().getPopupData()["Type"].toString(), "Keyboard");

    f.run ("p.setPopupData({Type: \"Other\"}, [1, 2, 30, 40]);");
    EXPECT_EQ (f.panel().getPopupBounds(), juce::Rectangle<int> (1, 2, 30, 40));
}

TEST (PanelComponent, ChildPanelsComeAndGoWithTheirParentsListeners)
{
    PanelFixture f;
    auto& panel = f.panel();

    struct Listener : public ScriptComponent::SubComponentListener
    {
        void subComponentAdded (ScriptComponent* c) override { added.add (c); }
        void subComponentRemoved (ScriptComponent* c) override { removed.add (c); }
        juce::Array<ScriptComponent*> added, removed;
    } listener;

    panel.addSubComponentListener (&listener);

    f.run ("const var c = p.addChildPanel();");
    auto* child = dynamic_cast<Panel*> (f.eval ("c").getObject());
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (f.eval ("p.getChildPanelList()[0]").getObject(), child);
    EXPECT_EQ (f.eval ("c.getParentPanel()").getObject(), &panel);
    EXPECT_FALSE (f.eval ("p.getParentPanel()").isObject());
    EXPECT_EQ (panel.getNumChildPanels(), 1);
    EXPECT_TRUE (child->isRegistered());

    ASSERT_TRUE (pumpUntil ([&] { return listener.added.size() == 1; })) << "the added child";
    EXPECT_EQ (listener.added[0], child);

    EXPECT_EQ (f.eval ("[c.removeFromParent(), c.removeFromParent(), p.removeFromParent()]"),
               juce::var (juce::Array<juce::var> { true, false, false }));
    EXPECT_EQ ((int) f.eval ("p.getChildPanelList().length"), 0);
    ASSERT_TRUE (pumpUntil ([&] { return listener.removed.size() == 1; })) << "the removed child";

    panel.removeSubComponentListener (&listener);
}

TEST (PanelComponent, ValuesWithUndoAreControlEventsOrPanelEvents)
{
    PanelFixture f ("var calls = [];\ninline function onPanel(c, v) { calls.push(v); }\np.setControlCallback(onPanel);\n");
    auto* undo = f.mc.getControlUndoManager();
    undo->clearUndoHistory();

    // Numbers: a change of the module attribute of the panel's index.
    f.run ("p.setPanelValueWithUndo(1, 2, \"step\");");
    EXPECT_EQ ((double) f.panel().getValue(), 2.0);
    ASSERT_TRUE (undo->undo());
    EXPECT_EQ ((double) f.panel().getValue(), 1.0);

    // Arrays: the panel's value itself and its control callback.
    f.run ("calls = []; p.setPanelValueWithUndo([1], [2], \"step\");");
    EXPECT_EQ (f.panel().getValue(), juce::var (juce::Array<juce::var> { 2 }));
    f.module.tickUpdates();

    ASSERT_TRUE (undo->undo());
    EXPECT_EQ (f.panel().getValue(), juce::var (juce::Array<juce::var> { 1 }));
    f.module.tickUpdates();
    EXPECT_EQ (juce::JSON::toString (f.eval ("calls"), true), "[[2], [1]]");

    // A panel that went: the event does nothing.
    PanelComplexDataUndoEvent orphan (nullptr, juce::var(), juce::var(), 0);
    EXPECT_FALSE (orphan.perform());
    EXPECT_FALSE (orphan.undo());
}

} // namespace vantor::test
