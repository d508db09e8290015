// The table editor drawn by a script look-and-feel: the four callbacks'
// argument objects in order, the script's drawing in place of the editor's,
// and the editor's defaults (its background included) without functions.

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"

#include "scripting/graphics/PathObject.h"
#include "ui/editors/TableEditor.h"

#include "tests/ui/data/TablePoints.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using ScriptingObjects::PathObject;

namespace
{
// Paints a table editor off screen and compares what the script functions recorded, and the pixels
// they drew, with the editor's state. The functions in tableScript record their argument objects
// through count(), and three of them also fill with a colour of their own, so a pixel shows whose
// drawing is on top. EditorOnLaf supplies a fixed curve and display position, and its snapshot
// runs the callbacks before it returns. The fixture outlives the editor in each test because it is
// declared first.
const juce::String tableScript = juce::String (lafRecordingPrelude) + R"(
laf.registerFunction("drawTableBackground", function(g, obj) { count("drawTableBackground", obj); g.fillAll(0xFF0000FF); });
laf.registerFunction("drawTablePath", function(g, obj) { count("drawTablePath", obj); g.setColour(0xFFFF0000); g.fillPath(obj.path, obj.area); });
laf.registerFunction("drawTablePoint", function(g, obj) { count("drawTablePoint", obj); g.setColour(0xFF00FF00); g.fillRect(obj.tablePoint); });
laf.registerFunction("drawTableRuler", function(g, obj) { count("drawTableRuler", obj); });
)";

// An editor of 200 by 100 with three points. The y axis runs upwards in the table and downwards on
// screen, so the middle point (0.5, 0.8) lies at x = 0.5 * 200 = 100 and y = (1 - 0.8) * 100 = 20.
struct EditorOnLaf
{
    explicit EditorOnLaf (juce::LookAndFeel* laf)
    {
        table->setPoints (test::pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.8f, 0.7f }, { 1.0f, 0.2f, 0.5f } }));
        // Sent synchronously, so the position is in place for the first snapshot without running
        // the message loop.
        table->getUpdater().sendDisplayIndexMessage (0.25f, juce::sendNotificationSync, true);
        editor.setName ("Curve");
        editor.setSize (200, 100);

        if (laf != nullptr)
            editor.setSpecialLookAndFeel (laf, false);
    }

    juce::Image snapshot() { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); }

    SampleLookupTable::Ptr table { new SampleLookupTable() };
    // Has to stay below the table: members are initialised in order of declaration, and this one
    // takes the table's pointer.
    TableEditor editor { nullptr, table.get() };
};

// The first names of an argument object (the call adds the component's own
// properties after them).
juce::String firstNames (const juce::var& object, int count)
{
    auto names = propertyNames (object);
    names.removeRange (count, names.size());
    return names.joinIntoString (",");
}
} // namespace

TEST (TableEditorCallbacks, TheFourCallbacksGetTheirPropertiesInOrder)
{
    ScriptedLookAndFeelFixture f (tableScript);
    EditorOnLaf e (&f.laf);
    e.editor.setComponentID ("T1");
    // One colour is set and another removed, so the checks cover a colour of the test's, the
    // editor's own defaults and a missing id, which gives 0.
    e.editor.setColour (0x400, juce::Colour (0xFF112233));
    e.editor.removeColour (0x403);
    e.snapshot();

    const auto bg = f.lastArgument ("drawTableBackground");
    EXPECT_EQ (firstNames (bg, 8), "id,area,position,enabled,bgColour,itemColour,itemColour2,textColour");
    // The property keeps the first place that the component ID gave it, but its value is replaced
    // by the name. Without a component ID it is first added after "area", which is why the order
    // differs at the end of this test.
    EXPECT_EQ (bg["id"].toString(), "Curve") << "the background's id ends as the component name";
    EXPECT_DOUBLE_EQ ((double) bg["position"], 0.25);
    EXPECT_TRUE ((bool) bg["enabled"]);
    EXPECT_EQ (juce::JSON::toString (bg["area"], true), "[0.0, 0.0, 200.0, 100.0]");
    EXPECT_EQ ((juce::int64) bg["bgColour"], (juce::int64) 0xFF112233);
    // The two item colours run against the order of their ids: itemColour reads 0x402 and
    // itemColour2 reads 0x401.
    EXPECT_EQ ((juce::int64) bg["itemColour"], (juce::int64) 0x33FFFFFF) << "colour id 0x402";
    EXPECT_EQ ((juce::int64) bg["itemColour2"], (juce::int64) 0xFFFFFFFF) << "colour id 0x401";
    EXPECT_EQ ((int) bg["textColour"], 0) << "an id the editor does not set itself";

    const auto path = f.lastArgument ("drawTablePath");
    EXPECT_EQ (firstNames (path, 9), "id,path,area,lineThickness,enabled,bgColour,itemColour,itemColour2,textColour");
    EXPECT_EQ (path["id"].toString(), "T1");
    EXPECT_DOUBLE_EQ ((double) path["lineThickness"], 2.0);
    auto* pathObject = dynamic_cast<PathObject*> (path["path"].getObject());
    ASSERT_NE (pathObject, nullptr);
    // Path has no comparison that prints well, so both are compared as text. The script gets the
    // curve in the editor's own coordinates.
    EXPECT_EQ (pathObject->getPath().toString(), e.editor.getCurvePath().toString());

    const auto point = f.lastArgument ("drawTablePoint");
    EXPECT_EQ (firstNames (point, 10), "id,tablePoint,isEdge,hover,clicked,enabled,bgColour,itemColour,itemColour2,textColour");
    EXPECT_EQ (point["id"].toString(), "T1");
    // One call for each of the three points, after a single snapshot.
    EXPECT_EQ (f.numCalls ("drawTablePoint"), 3);

    const auto ruler = f.lastArgument ("drawTableRuler");
    EXPECT_EQ (firstNames (ruler, 9), "id,area,position,lineThickness,enabled,bgColour,itemColour,itemColour2,textColour");
    EXPECT_EQ (ruler["id"].toString(), "T1");
    EXPECT_DOUBLE_EQ ((double) ruler["position"], 0.25);

    // Without a component ID the background's "id" comes after "area", and
    // the others carry none.
    e.editor.setComponentID ({});
    // A disabled editor still calls the functions and only reports the state, leaving it to the
    // script to draw it differently.
    e.editor.setEnabled (false);
    e.snapshot();
    EXPECT_EQ (firstNames (f.lastArgument ("drawTableBackground"), 3), "area,id,position");
    EXPECT_FALSE ((bool) f.lastArgument ("drawTableBackground")["enabled"]);
    EXPECT_FALSE (f.lastArgument ("drawTablePath").getDynamicObject()->hasProperty ("id"));
}

TEST (TableEditorCallbacks, TheScriptsDrawingReplacesTheEditorsOwn)
{
    ScriptedLookAndFeelFixture f (tableScript);
    EditorOnLaf e (&f.laf);
    const auto image = e.snapshot();

    // Above the curve near the top left: the script's background; below the
    // curve: its path fill; on the middle point (100, 20): its point.
    EXPECT_EQ (image.getPixelAt (5, 3).getARGB(), 0xFF0000FFu);
    // At x 150 the curve lies between its points at 0.8 and 0.2, so between y 20 and y 80, and y
    // 95 is below it. At x 5 the curve is still close to the bottom, which leaves y 3 to the
    // background.
    EXPECT_EQ (image.getPixelAt (150, 95).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (image.getPixelAt (100, 20).getARGB(), 0xFF00FF00u);

    auto* o = f.object();
    ASSERT_NE (o, nullptr);
    EXPECT_NE (o->getCachedGraphics (&e.editor, "drawTablePath"), nullptr) << "the recorded drawing of the editor";
}

TEST (TableEditorCallbacks, WithoutFunctionsTheEditorsDefaultsDrawTheBackgroundIncluded)
{
    ScriptedLookAndFeelFixture f (lafRecordingPrelude);

    for (bool flat : { false, true })
    {
        SCOPED_TRACE (flat ? "flat" : "standard");
        // Both editors are made anew for each design and get the same settings, so the
        // look-and-feel is the only difference between the two images.
        EditorOnLaf scripted (&f.laf);
        EditorOnLaf own (nullptr);

        for (auto* e : { &scripted, &own })
        {
            e->editor.setUseFlatDesign (flat);
            e->editor.setColour (TableEditor::bgColour, juce::Colour (0xFF202020));
        }

        const auto image = scripted.snapshot();
        EXPECT_TRUE (sameImages (image, own.snapshot()));

        if (flat)
        {
            // Equal images alone would also pass if neither editor drew a background. This pixel
            // above the curve rules that out for the flat design.
            EXPECT_EQ (image.getPixelAt (5, 3).getARGB(), 0xFF202020u) << "the background was drawn";
        }
    }
}

} // namespace vantor::test
