// Script-drawn wavetable waterfalls: "drawWavetableBackground" and
// "drawWavetablePath" get their argument objects in order ("area" of a path
// is the path's bounds), "processorId" and "parentType" only inside a
// floating tile whose panel shows a module, and a colour the waterfall does
// not set gives 0.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "modules/generators/WavetableSynth.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ApiHelpers.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/views/displays/WaterfallComponent.h"

#include "tests/modules/generators/WavetableTestSupport.h"
#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// count and laf come from the prelude in front. The blue background is what the first test looks
// for in the painted image; the path callback draws with both obj.path and obj.area, so the script
// also uses the objects it gets.
juce::String wavetableScript()
{
    return juce::String (lafRecordingPrelude) + R"(
laf.registerFunction("drawWavetableBackground", function(g, obj) { count("drawWavetableBackground", obj); g.fillAll(0xFF0000FF); });
laf.registerFunction("drawWavetablePath", function(g, obj) { count("drawWavetablePath", obj); g.setColour(0xFFFF0000); g.drawPath(obj.path, obj.area, 1.0); });
)";
}

// Both callbacks carry these four names in a row, so the property lists below are checked against
// this shared text.
const juce::String colours = "bgColour,itemColour,itemColour2,textColour";

TEST (WavetableCallbacks, TheWaterfallHandsItsAreaPathsAndTables)
{
    ScriptedLookAndFeelFixture f (wavetableScript());
    ASSERT_NE (f.object(), nullptr);

    WavetableSound::Ptr sound (new WavetableSound (soundTree (tableSamples (4, 256), 4, 60)));
    WaterfallComponent wf (&f.mc, sound);
    wf.setComponentID ("wt");
    // Without outlineColour the waterfall has nothing to give for itemColour2, which then reads 0.
    wf.removeColour (WaterfallComponent::outlineColour);
    const auto image = paint (wf, f.laf, 200, 100);

    const auto background = f.lastArgument ("drawWavetableBackground");
    // Comparing the beginning fixes names and order up to the colours and leaves the rest open;
    // the two names that must be absent are checked separately below.
    EXPECT_TRUE (propertyNames (background).joinIntoString (",").startsWith ("id,area,isEmpty," + colours))
        << propertyNames (background).joinIntoString (",");
    EXPECT_EQ (background["id"].toString(), "wt");
    EXPECT_EQ (juce::JSON::toString (background["area"], true), "[0.0, 0.0, 200.0, 100.0]");
    EXPECT_FALSE ((bool) background["isEmpty"]);
    EXPECT_EQ ((juce::int64) background["bgColour"], (juce::int64) 0xFF222222);
    EXPECT_EQ ((juce::int64) background["itemColour"], (juce::int64) 0xFFFFFFFF);
    EXPECT_EQ ((int) background["itemColour2"], 0) << "a colour the waterfall does not set";
    EXPECT_EQ ((juce::int64) background["textColour"], (juce::int64) 0x80FFFFFF);
    EXPECT_FALSE (background.hasProperty ("processorId"));
    EXPECT_FALSE (background.hasProperty ("parentType"));

    // Four tables give four calls, one per table, so the last recorded object belongs to index 3
    // and is compared with getPaths()[3].
    EXPECT_EQ (f.numCalls ("drawWavetablePath"), 4);
    const auto path = f.lastArgument ("drawWavetablePath");
    EXPECT_TRUE (propertyNames (path).joinIntoString (",").startsWith ("id,area,path,tableIndex,isStereo,currentTableIndex,numTables," + colours))
        << propertyNames (path).joinIntoString (",");
    auto* pathObject = dynamic_cast<ScriptingObjects::PathObject*> (path["path"].getObject());
    ASSERT_NE (pathObject, nullptr);
    EXPECT_EQ (pathObject->getPath().toString(), wf.getPaths()[3].toString());
    EXPECT_EQ (ApiHelpers::getRectangleFromVar (path["area"]), wf.getPaths()[3].getBounds()) << "the path's bounds";
    EXPECT_EQ ((int) path["tableIndex"], 3);
    EXPECT_FALSE ((bool) path["isStereo"]);
    // Nothing in this test picks a current table: -1 says so, where 0 would name the first table.
    EXPECT_EQ ((int) path["currentTableIndex"], -1);
    EXPECT_EQ ((int) path["numTables"], 4);

    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xFF0000FFu) << "the script's background";
}

// Inside a floating tile whose "WavetableWaterfall" panel shows a
// synthesiser, the objects carry its id and the tile's content type.
TEST (WavetableCallbacks, InsideAPanelShowingAModuleTheObjectsNameItAndTheTile)
{
    ScriptedLookAndFeelFixture f (wavetableScript());
    ASSERT_NE (f.object(), nullptr);

    auto* synth = new WavetableSynth (&f.mc, "WT", 2);
    // The tile's JSON refers to the synthesiser by its id "WT", so it joins the chain before the
    // tile is built. Its four tables give the path callback something to draw.
    f.mc.getRootChain()->getHandler()->add (synth, nullptr);
    synth->loadSoundsFromTree (bankOf ({ soundTree (tableSamples (4, 256), 4, 60) }));

    FloatingTile tile (&f.mc, nullptr, juce::JSON::parse (R"({"Type": "WavetableWaterfall", "ProcessorId": "WT", "Index": 0})"));
    tile.setSize (300, 150);
    auto* panel = dynamic_cast<WaterfallComponent::Panel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    auto* wf = panel->getWaterfall();
    ASSERT_NE (wf, nullptr);
    ASSERT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&wf->getLookAndFeel()), nullptr)
        << "the panel gives its waterfall the script's look-and-feel";

    // The snapshot paints the tile and its children into an image, so the callbacks run without a
    // window. The image itself is not needed.
    tile.createComponentSnapshot (tile.getLocalBounds(), true, 1.0f);

    for (const auto* name : { "drawWavetableBackground", "drawWavetablePath" })
    {
        const auto object = f.lastArgument (name);
        EXPECT_EQ (object["processorId"].toString(), "WT") << name;
        EXPECT_EQ (object["parentType"].toString(), "WavetableWaterfall") << name;
        // The two names stand directly in front of the colours, after the parts in which the two
        // callbacks differ, hence contains and not startsWith.
        EXPECT_TRUE (propertyNames (object).joinIntoString (",").contains ("processorId,parentType," + colours)) << name;
    }

    // The module leaves the chain while the tile and its waterfall are still alive, so they have
    // to cope with losing it.
    f.mc.getRootChain()->getHandler()->remove (synth);
}

} // namespace
} // namespace vantor::test
