// Script look-and-feels: the object a script fills with drawing functions,
// the script-drawn look-and-feels that call them and the argument objects of
// the standard widgets, rendered into images.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "frontend/controller/MainController.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "ui/controls/VaToggleButton.h"
#include "ui/floating/tiles/FloatingTile.h"

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptedLookAndFeel;

// Every function stores its argument object under its name in "last" and
// counts its calls in "calls"; the drawing ones fill the area with "colour".
const juce::String recordingScript = juce::String (lafRecordingPrelude) + R"(
var colour = 0xFFFF0000;
var answer = 24;

function record(name, g, obj)
{
    count(name, obj);
    g.fillAll(colour);
}

laf.registerFunction("drawRotarySlider", function(g, obj) { record("drawRotarySlider", g, obj); });
laf.registerFunction("drawLinearSlider", function(g, obj) { record("drawLinearSlider", g, obj); });
laf.registerFunction("drawToggleButton", function(g, obj) { record("drawToggleButton", g, obj); });
laf.registerFunction("drawComboBox", function(g, obj) { record("drawComboBox", g, obj); });
laf.registerFunction("drawPopupMenuItem", function(g, obj) { record("drawPopupMenuItem", g, obj); });
laf.registerFunction("drawPopupMenuBackground", function(g, obj) { record("drawPopupMenuBackground", g, obj); });
laf.registerFunction("drawScrollbar", function(g, obj) { record("drawScrollbar", g, obj); });
laf.registerFunction("drawNumberTag", function(g, obj) { record("drawNumberTag", g, obj); });

laf.registerFunction("getIdealPopupMenuItemSize", function(obj)
{
    last.size = obj;

    if (fail)
        for (k in 5) {}

    return answer;
});
)";

// A script passed in replaces the recording script completely. The helpers lastArgument() and
// numCalls() then have no "last" and "calls" to read, so tests with their own script look at
// images or at the object instead.
struct LafFixture : public ScriptedLookAndFeelFixture
{
    explicit LafFixture (const juce::String& onInit = recordingScript) : ScriptedLookAndFeelFixture (onInit) {}
};

// For a 60 x 40 image the probes are (30, 20), (1, 1) and (58, 38). The image must be at least 2
// pixels wide and high, and a true result says nothing about the pixels in between.
bool isFilledWith (const juce::Image& image, juce::uint32 argb)
{
    // Probes at the centre and near two corners, exact colours.
    for (const auto& p : { juce::Point<int> (image.getWidth() / 2, image.getHeight() / 2), juce::Point<int> (1, 1),
                           juce::Point<int> (image.getWidth() - 2, image.getHeight() - 2) })
        if (image.getPixelAt (p.x, p.y).getARGB() != argb)
            return false;

    return true;
}

// Equals the start value of "colour" in the recording script, so a red image means that the
// script's function did the drawing.
constexpr juce::uint32 red = 0xFFFF0000;

} // namespace

//==============================================================================
TEST (ScriptedLookAndFeel, RegisteringTakesFunctionsUnderAnyNameAndIgnoresOtherValues)
{
    // The number 42 is no function and is ignored without an error, as the lines after it still
    // run. drawComboBox is registered twice with different colours to show which of the two
    // remains.
    LafFixture f ("var laf = Content.createLocalLookAndFeel();\n"
                  "laf.registerFunction(\"drawToggleButton\", 42);\n"
                  "laf.registerFunction(\"drawSomethingNobodyCalls\", function(g, obj) {});\n"
                  "laf.registerFunction(\"drawComboBox\", function(g, obj) { g.fillAll(0xFF00FF00); });\n"
                  "laf.registerFunction(\"drawComboBox\", function(g, obj) { g.fillAll(0xFF0000FF); });\n");

    auto* o = dynamic_cast<ScriptedLookAndFeel*> (f.eval ("laf").getObject());
    ASSERT_NE (o, nullptr);
    EXPECT_EQ (f.object(), nullptr) << "a local object is no global one";

    EXPECT_FALSE (o->isFunctionRegistered ("drawToggleButton"));
    EXPECT_TRUE (o->isFunctionRegistered ("drawSomethingNobodyCalls"));
    // The names come in order of registration, and drawComboBox appears once although it was
    // registered twice.
    EXPECT_EQ (propertyNames (o->getFunctionRegistry()), juce::StringArray ("drawSomethingNobodyCalls", "drawComboBox"));
    EXPECT_EQ (o->getNumChildren(), 2);

    // The later function replaced the earlier one; the toggle button keeps
    // the engine's drawing.
    ScriptedLookAndFeel::LocalLaf local (o);
    juce::ComboBox box;
    EXPECT_TRUE (isFilledWith (paint (box, local), 0xFF0000FF));

    juce::ToggleButton button ("b");
    GlobalVantorLookAndFeel engine;
    EXPECT_TRUE (sameImages (paint (button, local), paint (button, engine)));

    // The list of names is fixed in length and order. Adding or moving a name means changing these
    // two expectations as well.
    EXPECT_EQ (ScriptedLookAndFeel::getAllFunctionNames().size(), 55);
    EXPECT_EQ (ScriptedLookAndFeel::getAllFunctionNames()[6], "drawRotarySlider");
}

TEST (ScriptedLookAndFeel, StyleSheetsKeepTheirNameAndCodeAndImagesTheirExactName)
{
    LafFixture f ("var a = Content.createLocalLookAndFeel();\n"
                  "var b = Content.createLocalLookAndFeel();\n"
                  "var c = Content.createLocalLookAndFeel();\n"
                  "a.setInlineStyleSheet(\"button { color: red; }\");\n"
                  "b.setInlineStyleSheet(\"button { color: red; }\");\n"
                  "c.setInlineStyleSheet(\"button { color: blue; }\");\n"
                  "var d = Content.createLocalLookAndFeel();\n"
                  "d.setStyleSheet(\"missing.css\");\n"
                  "d.setStyleSheetProperty(\"size\", 12, \"px\");\n"
                  "var loaded = d.isImageLoaded(\"Knob\");\n"
                  "var k = Content.addKnob(\"Knob\", 0, 0);\n");

    // Fetches a script variable as a look-and-feel object. The callers use the result without a
    // check, so the name must be one of the objects declared above.
    auto get = [&] (const char* n) { return dynamic_cast<ScriptedLookAndFeel*> (f.eval (n).getObject()); };

    EXPECT_TRUE (get ("a")->getStyleSheetName().startsWith ("inline_"));
    EXPECT_EQ (get ("a")->getStyleSheetName(), get ("b")->getStyleSheetName());
    EXPECT_NE (get ("a")->getStyleSheetName(), get ("c")->getStyleSheetName());
    EXPECT_EQ (get ("a")->getStyleSheetCode(), "button { color: red; }");
    // The name is made from the hash of the code, which is why a and b share one and c differs.
    // The hash is turned into an unsigned number first, so the name never contains a minus sign.
    EXPECT_EQ (get ("a")->getStyleSheetName(),
               "inline_" + juce::String ((juce::uint64) juce::String ("button { color: red; }").hashCode64()));

    // For a file that cannot be found the name is kept and the code stays empty, and a property
    // can be set on the object all the same.
    EXPECT_EQ (get ("d")->getStyleSheetName(), "missing.css");
    EXPECT_TRUE (get ("d")->getStyleSheetCode().isEmpty());
    EXPECT_TRUE (get ("d")->getAdditionalProperties().hasProperty ("size"));
    EXPECT_FALSE ((bool) f.eval ("loaded"));

    // An object with style-sheet code makes no local look-and-feel outside
    // a style root (CSSLaf's tests give it one); one without code does.
    f.run ("k.setLocalLookAndFeel(a);");
    // The object a has code but there is no style root, so the result is null and not a LocalLaf:
    // the factory does not fall back to the script's drawing functions.
    std::unique_ptr<juce::LookAndFeel> none (f.module.component ("Knob").createLookAndFeelForWidget (nullptr, nullptr));
    EXPECT_EQ (none, nullptr);

    f.run ("k.setLocalLookAndFeel(Content.createLocalLookAndFeel());");
    std::unique_ptr<juce::LookAndFeel> local (f.module.component ("Knob").createLookAndFeelForWidget (nullptr, nullptr));
    EXPECT_NE (dynamic_cast<ScriptedLookAndFeel::LocalLaf*> (local.get()), nullptr);

    f.run ("k.setLocalLookAndFeel(5);");
    // A value that is no look-and-feel object clears the local one set before instead of leaving
    // it in place.
    EXPECT_TRUE (f.module.component ("Knob").getLocalLookAndFeel().isVoid());
}

TEST (ScriptedLookAndFeel, LoadedImagesAreReplacedInPlaceOnlyForAnotherFileAndDrawnByName)
{
    // Solid 8 x 8 pictures in the test home; their paths are the references.
    auto writePicture = [] (const char* fileName, juce::Colour colour)
    {
        juce::Image picture (juce::Image::ARGB, 8, 8, false);
        picture.clear (picture.getBounds(), colour);
        const auto file = testHome().getChildFile ("ScriptedLookAndFeel").getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        juce::MemoryOutputStream png;
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
        EXPECT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));
        // The path is returned with its double quotes, ready to be pasted into a script call as a
        // string literal.
        return "\"" + file.getFullPathName() + "\"";
    };

    const auto green = writePicture ("green.png", juce::Colour (0xFF00FF00));
    const auto blue = writePicture ("blue.png", juce::Colour (0xFF0000FF));

    // The function draws the picture into the component's area. The button is later painted at 8 x
    // 8, the size of the picture.
    LafFixture f ("var laf = Content.createLocalLookAndFeel();\n"
                  "laf.registerFunction(\"drawToggleButton\", function(g, obj) { g.drawImage(\"Pic\", obj.area, 0, 0); });\n");
    auto* o = dynamic_cast<ScriptedLookAndFeel*> (f.eval ("laf").getObject());
    ASSERT_NE (o, nullptr);

    f.run ("laf.loadImage(" + green + ", \"Pic\"); laf.loadImage(" + blue + ", \"Other\");");
    // Holding this image keeps its pixel data alive. Without it the address could be used again
    // for another image, and the comparison of addresses below would prove nothing.
    const auto first = o->getLoadedImage ("Pic");
    ASSERT_TRUE (first.isValid());
    EXPECT_TRUE ((bool) f.eval ("laf.isImageLoaded(\"Pic\")"));
    EXPECT_FALSE ((bool) f.eval ("laf.isImageLoaded(\"pic\")")) << "names are compared exactly";

    // The same file again keeps the entry; another one replaces it.
    f.run ("laf.loadImage(" + green + ", \"Pic\");");
    // Compares the addresses of the pixel data and not the colours: equal colours would not show
    // whether the entry was kept.
    EXPECT_EQ (o->getLoadedImage ("Pic").getPixelData(), first.getPixelData());

    ScriptedLookAndFeel::LocalLaf local (o);
    juce::ToggleButton button ("b");
    // The path from script to pixel: the button's paint calls the registered function, and its
    // g.drawImage looks up "Pic" among the object's loaded images.
    EXPECT_TRUE (isFilledWith (paint (button, local, 8, 8), 0xFF00FF00)) << "the script drew the loaded picture";

    f.run ("laf.loadImage(" + blue + ", \"Pic\");");
    // The name is the same and the file is another one, so the entry now holds the blue picture.
    EXPECT_EQ (o->getLoadedImage ("Pic").getPixelAt (0, 0).getARGB(), 0xFF0000FFu);
    // "Other" was loaded from the same blue file. Replacing "Pic" with that file must leave this
    // entry alone.
    EXPECT_TRUE (o->isImageLoaded ("Other"));

    // Files the pool cannot load add nothing and raise nothing.
    f.run ("laf.loadImage(\"/nowhere/missing.png\", \"Gone\");");
    EXPECT_FALSE (o->isImageLoaded ("Gone"));

    f.run ("laf.unloadAllImages();");
    EXPECT_FALSE (o->isImageLoaded ("Pic"));
    // Asking for a name that is not loaded gives a null image, not an error.
    EXPECT_TRUE (o->getLoadedImage ("Pic").isNull());
}

TEST (ScriptedLookAndFeel, EachComponentAndCallbackGetsItsOwnGraphicsObject)
{
    // The object keeps one graphics object for each pair of component and callback name. The test
    // follows the number of entries through paints, a deletion and a style sheet.
    LafFixture f;
    auto* o = f.object();
    ASSERT_NE (o, nullptr);

    juce::Slider a (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider b (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);

    paint (a, f.laf);
    auto* first = o->getCachedGraphics (&a, "drawRotarySlider");
    ASSERT_NE (first, nullptr);

    paint (b, f.laf);
    EXPECT_NE (o->getCachedGraphics (&b, "drawRotarySlider"), first);

    paint (a, f.laf);
    // The second paint of a finds its entry again, so the count below stays at two: one for a and
    // one for b.
    EXPECT_EQ (o->getCachedGraphics (&a, "drawRotarySlider"), first);
    EXPECT_EQ (o->getNumCachedGraphics(), 2);

    // Callbacks without a component share the null key.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    f.laf.drawPopupMenuBackground (g, 40, 40);
    f.laf.drawPopupMenuBackground (g, 40, 40);
    // Two background calls add a single entry, because both use the null component and the same
    // callback name.
    EXPECT_EQ (o->getNumCachedGraphics(), 3);
    EXPECT_NE (o->getCachedGraphics (nullptr, "drawPopupMenuBackground"), nullptr);
    EXPECT_TRUE (isFilledWith (image, red));

    // The entry of a deleted component goes when the next one is added.
    {
        auto gone = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        paint (*gone, f.laf);
        // The four entries are a, b, the null key of the menu background and this slider.
        EXPECT_EQ (o->getNumCachedGraphics(), 4);
    }

    juce::Slider c (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    paint (c, f.laf);
    // Adding c removed the entry of the deleted slider. The entries are now a, b, the null key and
    // c; without the removal there would be five.
    EXPECT_EQ (o->getNumCachedGraphics(), 4);

    // A style sheet drops the cache.
    f.run ("laf.setInlineStyleSheet(\"\");");
    EXPECT_EQ (o->getNumCachedGraphics(), 0);
}

TEST (ScriptedLookAndFeel, WhileACompilationHoldsTheLockARepaintReplaysTheLastDrawing)
{
    LafFixture f;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);

    // This first paint is needed for the rest of the test: it leaves the drawing that can be
    // replayed while the script cannot be called.
    ASSERT_TRUE (isFilledWith (paint (knob, f.laf), red));
    EXPECT_EQ (f.numCalls ("drawRotarySlider"), 1);
    f.run ("colour = 0xFF0000FF;");

    auto& lock = f.mc.getJavascriptThreadPool().getCompilationLock();
    std::atomic<bool> holding { false }, release { false };

    std::thread compiler ([&]
    {
        const SpinReadWriteLock::ScopedWrite sl (lock);
        // Set after the lock is taken, so once the test sees it true the write lock is really
        // held.
        holding = true;
        // The wait has a deadline so that the thread gives the lock back by itself if it is not
        // released. It is longer than the test's own wait for holding.
        const Deadline d (20000);
        waitFor ([&] { return release.load(); }, d);
    });

    ASSERT_TRUE (waitFor ([&] { return holding.load(); }, Deadline (10000))) << "the other thread took the write lock";
    // Runs on the test's thread while the other thread holds the write lock. The paint must
    // neither wait for the lock nor call the script.
    const auto replayed = paint (knob, f.laf);
    // Must come before the join: the thread keeps the lock and does not end until it sees this or
    // its deadline passes.
    release = true;
    compiler.join();

    EXPECT_TRUE (isFilledWith (replayed, red)) << "the last drawing, not the new colour";
    EXPECT_EQ (f.numCalls ("drawRotarySlider"), 1) << "no call while the lock was held";

    // With the lock free the script is called again, and the colour changed before the lock was
    // taken shows up now.
    EXPECT_TRUE (isFilledWith (paint (knob, f.laf), 0xFF0000FF));
}

TEST (ScriptedLookAndFeel, AThrowingCallbackReplaysOnceThenEveryWidgetDrawsTheEngineWay)
{
    LafFixture f;
    GlobalVantorLookAndFeel engine;
    juce::ToggleButton button ("b");
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);

    // Gives the button a drawing of its own to fall back on. The knob gets none, as its function
    // is not called in this test.
    ASSERT_TRUE (isFilledWith (paint (button, f.laf), red));
    f.run ("fail = true; colour = 0xFF00FF00;");

    // The engine's knob sets its own text box at each paint: one paint
    // first, so that both paints below start from the same layout.
    paint (knob, engine);

    // In record() the call to count() comes before fillAll, so the error is raised before the
    // green is drawn. Red can therefore come only from the drawing before.
    EXPECT_TRUE (isFilledWith (paint (button, f.laf), red)) << "the failing paint replays the previous drawing";
    EXPECT_TRUE (f.object()->hasFailed());
    EXPECT_TRUE (f.object()->getLastError().contains ("no iterable type")) << f.object()->getLastError();

    f.run ("fail = false;");
    // count() raises the counter before it fails, so the failing paint is already in this number.
    // It is read here to show that no further call follows.
    const auto calls = f.numCalls ("drawToggleButton");
    EXPECT_TRUE (sameImages (paint (button, f.laf), paint (button, engine)));
    // The failure happened in the button's function, yet the knob is drawn the engine's way too:
    // the failed state belongs to the whole object. Setting fail back to false does not end it.
    EXPECT_TRUE (sameImages (paint (knob, f.laf), paint (knob, engine)));
    EXPECT_EQ (f.numCalls ("drawToggleButton"), calls);
    EXPECT_EQ (f.numCalls ("drawRotarySlider"), 0);
}

TEST (ScriptedLookAndFeel, TheCallAddsParentNameAndComponentPropertiesButNoColourIds)
{
    LafFixture f;
    auto* o = f.object();
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);

    juce::Component parent ("Parent"), child ("Child");
    child.getProperties().set ("custom", 3);
    // JUCE keeps a component's colours among its properties under names that begin with "jcclr_".
    // Such a name must not reach the script.
    child.getProperties().set ("jcclr_0x1000300", 5);
    child.getProperties().set ("own", "component");

    juce::var arg (new juce::DynamicObject());
    arg.getDynamicObject()->setProperty ("own", "override");
    // The argument has "own" already and the component has a property of the same name. The
    // caller's value wins and keeps its place, and "custom" is added after it.
    ASSERT_TRUE (o->callWithGraphics (g, "drawToggleButton", arg, &child));

    auto seen = f.lastArgument ("drawToggleButton");
    EXPECT_EQ (propertyNames (seen), juce::StringArray ("own", "custom"));
    EXPECT_EQ (seen["own"].toString(), "override");

    parent.addAndMakeVisible (child);
    ASSERT_TRUE (o->callWithGraphics (g, "drawToggleButton", juce::var (new juce::DynamicObject()), &child));
    seen = f.lastArgument ("drawToggleButton");
    // With a parent, parentName comes first. This argument started empty, so "own" is now taken
    // from the component, in the order in which its properties were set.
    EXPECT_EQ (propertyNames (seen), juce::StringArray ("parentName", "custom", "own"));
    EXPECT_EQ (seen["parentName"].toString(), "Parent");
}

TEST (ScriptedLookAndFeel, CommonPropertiesComeFromTheComponentAndItsTile)
{
    juce::DynamicObject obj;
    juce::Component c;

    // The component has neither an id nor a tile around it, so the call returns false and adds no
    // property, not even an empty one.
    EXPECT_FALSE (ScriptedLookAndFeel::addIdToObject (obj, c));
    EXPECT_FALSE (obj.hasProperty ("id"));

    ScriptTestController mc;
    FloatingTile tile (&mc, nullptr);
    tile.addAndMakeVisible (c);
    tile.setComponentID ("TileId");
    EXPECT_TRUE (ScriptedLookAndFeel::addIdToObject (obj, c));
    // Without an id of its own the component takes the one of the tile it sits in. Further down
    // its own id takes precedence.
    EXPECT_EQ (obj.getProperty ("id").toString(), "TileId");

    c.setComponentID ("Own");
    ScriptedLookAndFeel::addIdToObject (obj, c);
    EXPECT_EQ (obj.getProperty ("id").toString(), "Own");

    // A colour only the look-and-feel knows gives 0; one set on the
    // component its ARGB value as an integer.
    GlobalVantorLookAndFeel laf;
    laf.setColour (juce::Slider::thumbColourId, juce::Colours::red);
    c.setLookAndFeel (&laf);
    ScriptedLookAndFeel::setColourOrBlack (obj, "a", c, juce::Slider::thumbColourId);
    EXPECT_TRUE (obj.getProperty ("a").isInt());
    EXPECT_EQ ((int) obj.getProperty ("a"), 0);

    c.setColour (0xff123533, juce::Colour (0xFF804020));
    ScriptedLookAndFeel::setColourOrBlack (obj, "b", c, 0xff123533);
    // The value 0xFF804020 is 4286595104, more than a 32-bit int can hold, so it has to be
    // compared as a 64-bit integer.
    EXPECT_EQ ((juce::int64) obj.getProperty ("b"), (juce::int64) 0xFF804020);
    // The look-and-feel is declared after the component and is destroyed before it, so it has to
    // be detached here.
    c.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (ScriptedLookAndFeelDispatch, WithoutAnObjectTheEngineDrawsWithTheDefaultFont)
{
    ScriptTestController mc;
    ScriptedLookAndFeel::Laf laf (&mc);
    GlobalVantorLookAndFeel engine;
    juce::ComboBox box;
    juce::ToggleButton button ("b");
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);

    EXPECT_EQ (laf.get(), nullptr);
    EXPECT_FLOAT_EQ (laf.getComboBoxFont (box).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (laf.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_TRUE (sameImages (paint (button, laf), paint (button, engine)));
    // The engine's knob changes its own text box when it paints. This paint brings the knob into
    // its final layout, so that the two images compared next start from the same state.
    paint (knob, engine);
    EXPECT_TRUE (sameImages (paint (knob, laf), paint (knob, engine)));

    // A null controller is allowed: there is no object to find, and the fonts are the default
    // ones.
    ScriptedLookAndFeel::Laf noController (nullptr);
    EXPECT_EQ (noController.get(), nullptr);
    EXPECT_FLOAT_EQ (noController.getAlertWindowFont().getHeight(), 14.0f);
}

TEST (ScriptedLookAndFeelDispatch, TheGlobalFontAndLateRegistrationsReachTheWidgets)
{
    LafFixture f ("var laf = Engine.createGlobalScriptLookAndFeel();\n"
                  "var same = Engine.createGlobalScriptLookAndFeel();\n");

    // Asking twice within one script gives the same object, so functions registered through either
    // variable end up together.
    EXPECT_EQ (f.eval ("laf").getObject(), f.eval ("same").getObject()) << "one global object per controller";
    ASSERT_NE (f.object(), nullptr);
    juce::ComboBox box;
    // A global object on its own changes no font. The default height stays until setGlobalFont is
    // called.
    EXPECT_FLOAT_EQ (f.laf.getComboBoxFont (box).getHeight(), 14.0f);

    f.run ("laf.setGlobalFont(\"\", 22.0);");
    EXPECT_FLOAT_EQ (f.laf.getComboBoxFont (box).getHeight(), 22.0f);

    // The engine-wide look-and-feel became a script-drawn one (at once: the
    // script ran on the message thread).
    EXPECT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (&f.mc.getGlobalLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (createAlertLookAndFeel (&f.mc).get()), nullptr);

    juce::ToggleButton button ("b");
    GlobalVantorLookAndFeel engine;
    // An object without a registered function leaves the drawing to the engine, although the
    // look-and-feel is now a script-drawn one.
    EXPECT_TRUE (sameImages (paint (button, f.laf), paint (button, engine)));

    f.run ("laf.registerFunction(\"drawToggleButton\", function(g, obj) { g.fillAll(0xFF00FF00); });");
    // The fixture's look-and-feel was made before the function was registered. It needs no
    // renewal, so functions are looked up when a widget is painted.
    EXPECT_TRUE (isFilledWith (paint (button, f.laf), 0xFF00FF00));

    // Cleared: the engine-wide look-and-feel is the plain one again.
    f.mc.setScriptLookAndFeel (nullptr);
    EXPECT_EQ (dynamic_cast<ScriptedLookAndFeel::Laf*> (&f.mc.getGlobalLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<ScriptedLookAndFeel::Laf*> (createAlertLookAndFeel (&f.mc).get()), nullptr);
}

TEST (ScriptedLookAndFeelDispatch, WidgetsOnScreenTakeTheSwappedEngineWideLookAndFeel)
{
    CompiledContentFixture f ("var nothing = 0;");

    juce::Component window;
    window.setBounds (0, 0, 40, 40);
    juce::ToggleButton button ("b");
    button.setBounds (0, 0, 20, 20);
    // Three cases in one window: button gets the engine-wide look-and-feel directly, inheriting
    // gets it through its parent, and other has none set on itself or its parents.
    window.addAndMakeVisible (button);
    juce::ToggleButton inheriting ("i");
    button.addAndMakeVisible (inheriting);
    juce::ToggleButton other ("o");
    window.addAndMakeVisible (other);
    button.setLookAndFeel (&f.mc.getGlobalLookAndFeel());
    window.addToDesktop (0);

    // Made on the message thread: the swap happens at once, both ways.
    f.run ("var laf = Engine.createGlobalScriptLookAndFeel();");
    ASSERT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (&f.mc.getGlobalLookAndFeel()), nullptr);

    // The first round checks the script-drawn look-and-feel and then clears the object. The second
    // round runs the same checks on the plain one that took its place.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EXPECT_EQ (&button.getLookAndFeel(), &f.mc.getGlobalLookAndFeel()) << "the widget lost its look-and-feel";
        EXPECT_EQ (&inheriting.getLookAndFeel(), &f.mc.getGlobalLookAndFeel()) << "a child inherits it";
        // Neither this button nor the window has a look-and-feel set, so JUCE's default applies.
        // The swap must not hand it the engine-wide one.
        EXPECT_EQ (&other.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel()) << "a widget of its own look keeps it";
        f.mc.setScriptLookAndFeel (nullptr);
        ASSERT_EQ (dynamic_cast<ScriptedLookAndFeel::Laf*> (&f.mc.getGlobalLookAndFeel()), nullptr);
    }

    button.setLookAndFeel (nullptr);
    window.removeFromDesktop();
}

// Widgets given the engine-wide look-and-feel that are not on the desktop
// at a swap (an interface not shown yet, a widget taken out of its window)
// take the new one as well, and keep it once they are shown; a widget
// deleted before the swap is simply left out.
TEST (ScriptedLookAndFeelDispatch, WidgetsOffTheDesktopTakeTheSwappedEngineWideLookAndFeel)
{
    CompiledContentFixture f ("var nothing = 0;");

    juce::Component notShownYet;
    notShownYet.setBounds (0, 0, 40, 40);
    VaToggleButton widget;
    widget.setBounds (0, 0, 20, 20);
    notShownYet.addAndMakeVisible (widget);
    // The setup gives the widget the engine-wide look-and-feel, which the next line confirms. Its
    // parent is on no desktop, so a swap that looks through the desktop's windows alone would miss
    // it.
    widget.setup (&f.module, -1, "Widget");
    ASSERT_EQ (&widget.getLookAndFeel(), &f.mc.getGlobalLookAndFeel());

    juce::ToggleButton loose ("loose");
    f.mc.useGlobalLookAndFeel (loose);
    // The second call for the same widget is intended: registering twice must not disturb the
    // swap.
    f.mc.useGlobalLookAndFeel (loose);

    {
        juce::ToggleButton gone ("gone");
        f.mc.useGlobalLookAndFeel (gone);
    }

    // Reads the controller's current look-and-feel at each call, so after a swap the widget is
    // compared with the new one.
    const auto usesTheEngineWideOne = [&f] (juce::Component& c) { return &c.getLookAndFeel() == &f.mc.getGlobalLookAndFeel(); };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);

        // Round 0 swaps from plain to script-drawn and round 1 back again, so both directions are
        // covered.
        if (round == 0)
            f.run ("var laf = Engine.createGlobalScriptLookAndFeel();");
        else
            f.mc.setScriptLookAndFeel (nullptr);

        ASSERT_EQ (dynamic_cast<ScriptedLookAndFeel::Laf*> (&f.mc.getGlobalLookAndFeel()) != nullptr, round == 0);
        EXPECT_TRUE (usesTheEngineWideOne (widget)) << "the widget of the interface not shown fell back";
        EXPECT_TRUE (usesTheEngineWideOne (loose)) << "the widget without a parent fell back";

        // Shown after the swap, the widget must keep what it got while it was off the desktop. It
        // is taken off again so that the next swap finds it in the same place.
        notShownYet.addToDesktop (0);
        EXPECT_TRUE (usesTheEngineWideOne (widget));
        notShownYet.removeFromDesktop();
    }

    juce::ToggleButton later ("later");
    // Registered after both swaps, the button gets the look-and-feel that is current now.
    f.mc.useGlobalLookAndFeel (later);
    EXPECT_TRUE (usesTheEngineWideOne (later));

    for (auto* c : std::initializer_list<juce::Component*> { &widget, &loose, &later })
        c->setLookAndFeel (nullptr);
}

TEST (ScriptedLookAndFeelDispatch, ALocalObjectOfARecompiledScriptFallsBackToTheEngine)
{
    LafFixture f ("var laf = Content.createLocalLookAndFeel();\n"
                  "laf.setGlobalFont(\"\", 20.0);\n"
                  "laf.registerFunction(\"drawToggleButton\", function(g, obj) { g.fillAll(0xFF00FF00); });\n");

    auto* o = dynamic_cast<ScriptedLookAndFeel*> (f.eval ("laf").getObject());
    ASSERT_NE (o, nullptr);
    // This look-and-feel keeps the script object alive, so the plain pointer o can still be used
    // after the script has been compiled anew.
    ScriptedLookAndFeel::LocalLaf local (o);
    juce::ToggleButton button ("b");
    ASSERT_TRUE (isFilledWith (paint (button, local), 0xFF00FF00));

    // The script is compiled anew without the object: the widget's
    // look-and-feel still holds it, but its functions are not called.
    f.module.doc ("onInit").setTextNow ("var nothing = 0;");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

    GlobalVantorLookAndFeel engine;
    // The button returns to the engine's drawing and does not replay the green one: a replaced
    // script is treated differently from a lock that is held for a while.
    EXPECT_TRUE (sameImages (paint (button, local), paint (button, engine)));

    // Widgets no longer prepare for drawing that does not come.
    EXPECT_FALSE (o->canDraw ("drawToggleButton"));

    // A global object of a compiled-away script is replaced by the next one.
    f.module.doc ("onInit").setTextNow ("var g1 = Engine.createGlobalScriptLookAndFeel();");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    auto* first = f.object();
    // The text is unchanged but is compiled a second time. Two calls within one script share an
    // object; two compilations do not.
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_NE (f.object(), first);
    EXPECT_NE (f.object(), nullptr);
}

//==============================================================================
TEST (StandardWidgetCallbacks, SlidersGetTheirPropertiesInOrder)
{
    LafFixture f;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setName ("Cutoff");
    knob.setRange (20.0, 20000.0);
    knob.setSkewFactor (0.3);
    knob.setValue (1000.0, juce::dontSendNotification);
    knob.setColour (0xff123533, juce::Colour (0xFF112233));

    // The knob starts with a text box below it and is painted at 60 x 60. The area checked further
    // down covers the full size, so the box is gone before the area is worked out.
    ASSERT_TRUE (isFilledWith (paint (knob, f.laf, 60, 60), red));
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << "the script draws the value itself";

    const auto rotary = f.lastArgument ("drawRotarySlider");
    // The list has no "id" because the knob has no component id. The order is part of what scripts
    // see and is checked as one text.
    EXPECT_EQ (propertyNames (rotary).joinIntoString (","),
               "enabled,text,area,valueAsText,value,valueNormalized,valueSuffixString,suffix,skew,min,max,clicked,hover,"
               "bgColour,itemColour1,itemColour2,textColour");
    EXPECT_EQ (rotary["text"].toString(), "Cutoff");
    // The normalised value includes the skew: (1000 - 20) / 19980 is about 0.049, and raised to
    // the power 0.3 it gives about 0.405.
    EXPECT_NEAR ((double) rotary["valueNormalized"], std::pow ((1000.0 - 20.0) / 19980.0, 0.3), 1e-9);
    // No suffix is set on this slider, so the text with the suffix and the text without it are the
    // same.
    EXPECT_EQ (rotary["valueAsText"].toString(), rotary["valueSuffixString"].toString());
    EXPECT_EQ (rotary["suffix"].toString(), "");
    // This is the colour set on the slider under the id 0xff123533. Colours that were not set
    // arrive as the integer 0, as bgColour shows below.
    EXPECT_EQ ((juce::int64) rotary["itemColour1"], (juce::int64) 0xFF112233);
    EXPECT_TRUE (rotary["bgColour"].isInt());
    EXPECT_EQ ((int) rotary["bgColour"], 0);
    EXPECT_EQ (juce::JSON::toString (rotary["area"], true), "[0.0, 0.0, 60.0, 60.0]");

    juce::Slider fader (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    fader.setRange (0.0, 1.0);
    fader.setValue (0.25, juce::dontSendNotification);
    fader.setComponentID ("Fader");
    paint (fader, f.laf, 100, 20);

    const auto linear = f.lastArgument ("drawLinearSlider");
    EXPECT_EQ (propertyNames (linear).joinIntoString (","),
               "id,enabled,text,area,valueAsText,valueSuffixString,suffix,skew,style,min,max,value,valueNormalized,"
               "valueRangeStyleMin,valueRangeStyleMax,valueRangeStyleMinNormalized,valueRangeStyleMaxNormalized,clicked,"
               "hover,bgColour,itemColour1,itemColour2,textColour");
    // The component id was set here, so "id" is present and leads the list of properties, unlike
    // for the knob above.
    EXPECT_EQ (linear["id"].toString(), "Fader");
    EXPECT_EQ ((int) linear["style"], 0);
    EXPECT_DOUBLE_EQ ((double) linear["valueNormalized"], 0.25);

    // For a slider with a single value the range properties report the ends of its range, 0 and 1,
    // and not the current value 0.25.
    for (const auto& [name, expected] : { std::pair<const char*, double> { "valueRangeStyleMin", 0.0 }, { "valueRangeStyleMax", 1.0 },
                                          { "valueRangeStyleMinNormalized", 0.0 }, { "valueRangeStyleMaxNormalized", 1.0 } })
        EXPECT_DOUBLE_EQ ((double) linear[name], expected) << name;
}

TEST (StandardWidgetCallbacks, TheRotaryTextBoxGoesOnlyWhileTheFunctionCanDraw)
{
    LafFixture f;
    // Set before the first paint, so the knob has no earlier drawing, and its text box is removed
    // although the call then fails.
    f.run ("fail = true;");

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    paint (knob, f.laf, 60, 60);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << "removed before the call that then failed";

    // An object that failed draws nothing: the engine's knob keeps a text box.
    juce::Slider later (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    paint (later, f.laf, 60, 60);
    // Checks only that there is a text box and not where it is, because the engine's knob sets its
    // own.
    EXPECT_NE (later.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST (StandardWidgetCallbacks, ToggleButtonsAndComboBoxesTellTheirState)
{
    LafFixture f;

    juce::ToggleButton button ("Bypass");
    button.setToggleState (true, juce::dontSendNotification);
    paint (button, f.laf);

    const auto toggle = f.lastArgument ("drawToggleButton");
    EXPECT_EQ (propertyNames (toggle).joinIntoString (","),
               "area,enabled,text,over,down,value,bgColour,itemColour1,itemColour2,textColour");
    EXPECT_EQ (toggle["text"].toString(), "Bypass");
    EXPECT_TRUE ((bool) toggle["value"]);

    struct Case
    {
        int numItems;
        int selected;
        const char* text;
        bool active, enabled;
    };

    // With items but no selection the box shows its prompt, inactive but enabled. With no items it
    // shows the other text and is disabled. With id 2 selected it is active and shows "B".
    for (const auto& c : { Case { 2, 0, "Pick one", false, true }, Case { 0, 0, "Nothing there", false, false },
                           Case { 2, 2, "B", true, true } })
    {
        juce::ComboBox box;
        box.setTextWhenNothingSelected ("Pick one");
        box.setTextWhenNoChoicesAvailable ("Nothing there");

        // Item ids start at 1 because JUCE uses 0 for "nothing selected", so "A" has id 1 and "B"
        // id 2. Selecting 0 below therefore leaves the box without a choice.
        for (int i = 0; i < c.numItems; ++i)
            box.addItem (juce::String::charToString ((juce::juce_wchar) ('A' + i)), i + 1);

        box.setSelectedId (c.selected, juce::dontSendNotification);
        ASSERT_TRUE (isFilledWith (paint (box, f.laf, 100, 24), red));

        const auto combo = f.lastArgument ("drawComboBox");
        EXPECT_EQ (propertyNames (combo).joinIntoString (","),
                   "area,text,active,enabled,hover,bgColour,itemColour1,itemColour2,textColour");
        EXPECT_EQ (combo["text"].toString(), c.text) << c.numItems;
        EXPECT_EQ ((bool) combo["active"], c.active) << c.numItems;
        // The box itself is not disabled in any of the cases. The false of the second case comes
        // from its having no items.
        EXPECT_EQ ((bool) combo["enabled"], c.enabled) << c.numItems;
    }
}

TEST (StandardWidgetCallbacks, TheComboLabelHidesOnlyWhileTheFunctionCanDraw)
{
    LafFixture f;
    juce::ComboBox box;
    juce::Label label;

    // The script draws the text as part of the box, so the label is hidden; otherwise the text
    // would appear twice.
    f.laf.positionComboBoxText (box, label);
    EXPECT_FALSE (label.isVisible());

    f.run ("fail = true;");
    // This paint makes the object fail. From here on it cannot draw, and the same call as before
    // has to show the label again.
    paint (box, f.laf, 100, 24);
    ASSERT_TRUE (f.object()->hasFailed());

    f.laf.positionComboBoxText (box, label);
    EXPECT_TRUE (label.isVisible()) << "the engine draws the box again, with its text";
}

TEST (StandardWidgetCallbacks, PopupMenusScrollBarsAndNumberTags)
{
    LafFixture f;
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    juce::Graphics g (image);

    juce::DrawableImage imageIcon;
    f.laf.drawPopupMenuItem (g, { 0, 0, 100, 20 }, false, true, true, false, false, "Item", "", &imageIcon, nullptr);
    auto item = f.lastArgument ("drawPopupMenuItem");
    EXPECT_EQ (propertyNames (item).joinIntoString (","),
               "area,isSeparator,isSectionHeader,isActive,isHighlighted,isTicked,hasSubMenu,text,path");
    // An icon that is an image has no outline to hand over. The property is still there, with a
    // void value, so the list of names stays the same for menu items.
    EXPECT_TRUE (item["path"].isVoid());

    juce::DrawablePath pathIcon;
    juce::Path p;
    p.addRectangle (0, 0, 4, 4);
    pathIcon.setPath (p);
    f.laf.drawPopupMenuItem (g, { 0, 0, 100, 20 }, false, true, true, false, false, "Item", "", &pathIcon, nullptr);
    // The path is used from within the script, which shows that it arrives as a script path object
    // with working methods.
    EXPECT_TRUE (f.eval ("last.drawPopupMenuItem.path.getBounds(1.0)").isArray());

    // Section headers have no function of their own. They go through drawPopupMenuItem with
    // isSectionHeader set, and here the path property is left out completely.
    f.laf.drawPopupMenuSectionHeader (g, { 0, 0, 100, 20 }, "Header");
    item = f.lastArgument ("drawPopupMenuItem");
    EXPECT_TRUE ((bool) item["isSectionHeader"]);
    EXPECT_EQ (item["text"].toString(), "Header");
    EXPECT_FALSE (item.getDynamicObject()->hasProperty ("path"));

    f.laf.drawPopupMenuBackground (g, 100, 40);
    EXPECT_EQ (propertyNames (f.lastArgument ("drawPopupMenuBackground")).joinIntoString (","), "width,height");

    juce::ScrollBar bar (false);
    f.laf.drawScrollbar (g, bar, 0, 0, 100, 8, false, 10, 30, false, false);
    const auto scroll = f.lastArgument ("drawScrollbar");
    EXPECT_EQ (propertyNames (scroll).joinIntoString (","), "area,handle,vertical,over,down,bgColour,itemColour,itemColour2");
    // The bar is horizontal, so the thumb's start 10 and size 30 become x and width, while y and
    // height are those of the bar: [10, 0, 30, 8].
    EXPECT_EQ (juce::JSON::toString (scroll["handle"], true), "[10.0, 0.0, 30.0, 8.0]");

    juce::Component tagged;
    juce::Colour colour (juce::Colours::white);
    f.laf.drawNumberTag (g, tagged, colour, { 0, 0, 20, 20 }, 2, 16, 1);
    const auto tag = f.lastArgument ("drawNumberTag");
    EXPECT_EQ (propertyNames (tag).joinIntoString (","), "area,macroIndex,bgColour,itemColour1,itemColour2,textColour");
    // The tag was given the number 1 and the script sees index 0: the script counts from zero.
    EXPECT_EQ ((int) tag["macroIndex"], 0);

    const auto calls = f.numCalls ("drawNumberTag");
    // With -1 there is no index to show, so the script function must not be called and its counter
    // stays as it was.
    f.laf.drawNumberTag (g, tagged, colour, { 0, 0, 20, 20 }, 2, 16, -1);
    EXPECT_EQ (f.numCalls ("drawNumberTag"), calls);
}

TEST (StandardWidgetCallbacks, TheIdealMenuItemSizeTakesANumberOrAPairOnly)
{
    LafFixture f;

    // The engine's size in the default font of the font hook.
    ScriptedLookAndFeel::Laf engine (nullptr);
    // The width is both input and output. It starts at 77 here and in the cases below, so that a
    // width left untouched can be recognised.
    int engineWidth = 77, engineHeight = 0;
    engine.getIdealPopupMenuItemSize ("Item", false, 20, engineWidth, engineHeight);

    struct Case
    {
        const char* answer;
        int width, height;
    };

    // A single number sets the height and keeps the width 77, and a pair sets both. A text, an
    // array of one and an object are refused, and the engine's size is used. The huge 1e30 is
    // limited to 8192.
    for (const auto& c : { Case { "24", 77, 24 }, Case { "[200, 30]", 200, 30 }, Case { "\"30\"", engineWidth, engineHeight },
                           Case { "[200]", engineWidth, engineHeight }, Case { "{}", engineWidth, engineHeight },
                           Case { "1e30", 77, 8192 } })
    {
        f.run (juce::String ("answer = ") + c.answer + ";");
        // Set back in each round, so a size left over from the previous answer cannot pass for a
        // result.
        int w = 77, h = 0;
        f.laf.getIdealPopupMenuItemSize ("Item", false, 20, w, h);
        EXPECT_EQ (w, c.width) << c.answer;
        EXPECT_EQ (h, c.height) << c.answer;
    }

    EXPECT_EQ (propertyNames (f.lastArgument ("size")).joinIntoString (","), "text,isSeparator,standardMenuHeight");

    // A throwing function gives the engine's size and leaves the drawing
    // functions working.
    f.run ("fail = true;");
    int w = 77, h = 0;
    f.laf.getIdealPopupMenuItemSize ("Item", false, 20, w, h);
    EXPECT_EQ (h, engineHeight);
    // This differs from a drawing function, where one error puts the whole object out of use: an
    // error in the size function costs just that one answer.
    EXPECT_FALSE (f.object()->hasFailed());
}

// A popup menu given the engine-wide look-and-feel (the MIDI-learn menu)
// and open at a swap paints with the new one, not with the deleted one.
TEST (ScriptedLookAndFeelDispatch, AMenuOpenAtTheSwapTakesTheNewEngineWideLookAndFeel)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the menu is a real window: it needs a display";

    CompiledContentFixture f ("var nothing = 0;");
    auto& desktop = juce::Desktop::getInstance();
    // Also serves as the index of the menu's window: with n components on the desktop, the next
    // one is found at index n.
    const auto before = desktop.getNumComponents();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&f.mc.getGlobalLookAndFeel());
    menu.addItem (1, "One");
    menu.showMenuAsync (juce::PopupMenu::Options());
    ASSERT_EQ (desktop.getNumComponents(), before + 1) << "the menu's window on the desktop";
    // A safe pointer becomes null when the window is deleted, which lets the test see the menu
    // close without touching a dead component.
    const juce::Component::SafePointer<juce::Component> window (desktop.getComponent (before));
    ASSERT_EQ (&window->getLookAndFeel(), &f.mc.getGlobalLookAndFeel());

    f.run ("var laf = Engine.createGlobalScriptLookAndFeel();");
    ASSERT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (&f.mc.getGlobalLookAndFeel()), nullptr);
    // Checks that the swap did not close the menu; the lines below use the window without asking
    // again.
    ASSERT_NE (window.getComponent(), nullptr);
    EXPECT_EQ (&window->getLookAndFeel(), &f.mc.getGlobalLookAndFeel()) << "the open menu took the new one";

    // The items are child components of the menu window, and a look-and-feel left behind on one of
    // them would be used at its next paint.
    for (int i = 0; i < window->getNumChildComponents(); ++i)
        EXPECT_EQ (&window->getChildComponent (i)->getLookAndFeel(), &f.mc.getGlobalLookAndFeel()) << "item " << i;

    juce::PopupMenu::dismissAllActiveMenus();
    // The window is deleted through the message loop and not within the call that dismisses the
    // menu, so messages are delivered until the safe pointer is null.
    EXPECT_TRUE (test::pumpUntil ([&] { return window == nullptr; })) << "the menu closed";
}

} // namespace vantor::test
