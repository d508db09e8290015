// The audio thumbnail's script callbacks: the render options a script
// answers (a table of answers), when the thumbnail asks again, the argument
// objects of the five drawing callbacks and the bars that no script draws.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "ui/data/VariantBuffer.h"
#include "ui/views/audio/VantorAudioThumbnail.h"

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

using Options = VantorAudioThumbnail::RenderOptions;

// count and laf come from the recording prelude put in front. answer is a script global that
// getThumbnailRenderOptions reads when it is called, so a test changes the reply by running
// "answer = ...;" without registering anything again. drawThumbnailRectangleList is registered
// too, so a count of 0 for it means that it was not called, not that the name was unknown.
const juce::String thumbnailScript = juce::String (lafRecordingPrelude) + R"(
var answer = undefined;

function record(name, g, obj)
{
    count(name, obj);
    g.fillAll(0xFF00FF00);
}

laf.registerFunction("drawThumbnailBackground", function(g, obj) { record("drawThumbnailBackground", g, obj); });
laf.registerFunction("drawThumbnailPath", function(g, obj) { record("drawThumbnailPath", g, obj); });
laf.registerFunction("drawThumbnailText", function(g, obj) { record("drawThumbnailText", g, obj); });
laf.registerFunction("drawThumbnailRange", function(g, obj) { record("drawThumbnailRange", g, obj); });
laf.registerFunction("drawThumbnailRuler", function(g, obj) { record("drawThumbnailRuler", g, obj); });
laf.registerFunction("drawThumbnailRectangleList", function(g, obj) { record("drawThumbnailRectangleList", g, obj); });

laf.registerFunction("getThumbnailRenderOptions", function(obj)
{
    count("getThumbnailRenderOptions", obj);
    return answer;
});
)";

struct ThumbnailFixture : public ScriptedLookAndFeelFixture
{
    ThumbnailFixture() : ScriptedLookAndFeelFixture (thumbnailScript) {}
};

// The returned var shares ownership of the buffer through its reference count, so nobody has to
// delete it. The samples swing between -0.5 and 0.5 with a period of about 126 samples (2 pi /
// 0.05).
juce::var sineBuffer (int n)
{
    auto* b = new VariantBuffer (n);

    for (int i = 0; i < n; ++i)
        b->getWritePointer()[i] = 0.5f * (float) std::sin (i * 0.05);

    return juce::var (b);
}

} // namespace

TEST (ThumbnailCallbacks, RenderOptionsTakeOnlyTheNamesAnObjectAnswers)
{
    ThumbnailFixture f;
    const Options defaults;

    struct Case
    {
        const char* answer;
        std::function<void (Options&)> change;
    };

    // Answers that are no object leave the defaults as they are. In an object, infinity and NaN
    // become 0 rather than the default, and so do 1e300, which overflows a float, and 1e-45, which
    // is below the normal float range. A displayMode of 1e20 does not fit an int and keeps its
    // default, the number 1 counts as true for drawHorizontalLines, and the unknown name "other"
    // is ignored.
    const Case cases[] = {
        { "{ displayGain: 0.5 }", [] (Options& o) { o.displayGain = 0.5f; } },
        { "12", [] (Options&) {} },
        { "\"displayGain\"", [] (Options&) {} },
        { "[1, 2, 3]", [] (Options&) {} },
        { "undefined", [] (Options&) {} },
        { "{ manualDownSampleFactor: Math.pow(10, 400) }", [] (Options& o) { o.manualDownSampleFactor = 0.0f; } },
        { "{ manualDownSampleFactor: Math.sqrt(-1) }", [] (Options& o) { o.manualDownSampleFactor = 0.0f; } },
        { "{ manualDownSampleFactor: 1e-45, displayGain: 1e300 }", [] (Options& o) { o.manualDownSampleFactor = 0.0f; o.displayGain = 0.0f; } },
        { "{ displayMode: 1, forceSymmetry: 2, multithreadThreshold: 1000, useRectList: true, dynamicOptions: true, other: 5 }",
          [] (Options& o) { o.displayMode = 1; o.forceSymmetry = 2; o.multithreadThreshold = 1000; o.useRectList = true; o.dynamicOptions = true; } },
        { "{ drawHorizontalLines: 1, scaleVertically: true, displayMode: 1e20 }",
          [] (Options& o) { o.drawHorizontalLines = true; o.scaleVertically = true; } },
    };

    VantorAudioThumbnail th;

    for (const auto& c : cases)
    {
        f.run (juce::String ("answer = ") + c.answer + ";");
        auto expected = defaults;
        c.change (expected);
        const auto got = f.laf.getThumbnailRenderOptions (th, defaults);
        EXPECT_TRUE (got == expected) << c.answer << ": displayGain " << got.displayGain << ", factor " << got.manualDownSampleFactor
                                      << ", mode " << got.displayMode;
    }

    // The argument object lists the options in this fixed order. It shows the options passed to
    // the call, so after all cases it still holds the defaults, -1 and 44100, and not an earlier
    // answer.
    EXPECT_EQ (propertyNames (f.lastArgument ("getThumbnailRenderOptions")).joinIntoString (","),
               "displayMode,manualDownSampleFactor,drawHorizontalLines,scaleVertically,displayGain,useRectList,forceSymmetry,"
               "multithreadThreshold,dynamicOptions");
    EXPECT_DOUBLE_EQ ((double) f.lastArgument ("getThumbnailRenderOptions")["manualDownSampleFactor"], -1.0);
    EXPECT_EQ ((int) f.lastArgument ("getThumbnailRenderOptions")["multithreadThreshold"], 44100);
}

TEST (ThumbnailCallbacks, TheThumbnailAsksAgainOnlyWithDynamicOptions)
{
    ThumbnailFixture f;
    VantorAudioThumbnail th;
    th.setSize (200, 50);

    // The answer has to be in place before the look-and-feel is set, because setting it is what
    // makes the thumbnail ask.
    f.run ("answer = { displayGain: 0.5, dynamicOptions: false };");
    th.setLookAndFeel (&f.laf);
    EXPECT_EQ (f.numCalls ("getThumbnailRenderOptions"), 1);
    EXPECT_FLOAT_EQ (th.getRenderOptions().displayGain, 0.5f);

    th.setBuffer (44100.0, sineBuffer (1000), {});
    th.rebuild (false);
    EXPECT_EQ (f.numCalls ("getThumbnailRenderOptions"), 1) << "not asked again";

    // An answer with dynamicOptions true is asked at every rebuild.
    f.run ("answer = { dynamicOptions: true };");
    // The stored options still say dynamicOptions false, so a rebuild would not fetch the new
    // answer. Taking the look-and-feel away and setting it again does; setting the pointer it
    // already has would be no change for a JUCE component.
    th.setLookAndFeel (nullptr);
    th.setLookAndFeel (&f.laf);
    const auto calls = f.numCalls ("getThumbnailRenderOptions");
    th.rebuild (false);
    th.rebuild (false);
    EXPECT_EQ (f.numCalls ("getThumbnailRenderOptions"), calls + 2);

    // Asked on another thread, the rebuild keeps the options it has.
    std::thread ([&th] { th.rebuild (false); }).join();
    // The thread is joined before the count is read, so the two threads do not touch the fixture
    // at the same time.
    EXPECT_EQ (f.numCalls ("getThumbnailRenderOptions"), calls + 2);
    th.setLookAndFeel (nullptr);
}

TEST (ThumbnailCallbacks, DrawingCallbacksGetTheirObjectsAndTheBarsStayTheEngines)
{
    ThumbnailFixture f;
    VantorAudioThumbnail th;
    th.setComponentID ("Waveform");
    th.setSize (200, 60);
    th.setLookAndFeel (&f.laf);
    th.setBuffer (44100.0, sineBuffer (2000), {});

    juce::Image image (juce::Image::ARGB, 200, 60, true);

    {
        juce::Graphics g (image);
        // Background and path come from painting the component. Text, range and ruler are called
        // directly with chosen values, so that their way into the argument objects can be
        // followed.
        th.paintEntireComponent (g, true);
        f.laf.drawThumbnailText (g, th, "file.wav", { 10.0f, 10.0f, 80.0f, 20.0f });
        f.laf.drawThumbnailRange (g, th, { 20.0f, 0.0f, 50.0f, 60.0f }, 2, juce::Colour (0x80ff0000), false);
        f.laf.drawThumbnailRuler (g, th, 33);
    }

    struct Expected
    {
        const char* name;
        const char* properties;
    };

    // Joining the names into one text checks their order together with their presence. The text
    // object carries neither enabled nor colours, and the ruler's has no enabled.
    for (const auto& e : { Expected { "drawThumbnailBackground", "id,area,enabled,bgColour,itemColour,textColour" },
                           Expected { "drawThumbnailPath", "id,area,enabled,path,bgColour,itemColour,textColour" },
                           Expected { "drawThumbnailText", "id,area,text" },
                           Expected { "drawThumbnailRange", "id,area,rangeIndex,rangeColour,enabled,bgColour,itemColour,textColour" },
                           Expected { "drawThumbnailRuler", "id,area,xPosition,bgColour,itemColour,textColour" } })
    {
        EXPECT_EQ (propertyNames (f.lastArgument (e.name)).joinIntoString (","), e.properties) << e.name;
        EXPECT_EQ (f.lastArgument (e.name)["id"].toString(), "Waveform") << e.name;
    }

    const auto bg = f.lastArgument ("drawThumbnailBackground");
    EXPECT_EQ ((juce::int64) bg["bgColour"], 0) << "transparent black";
    // Colours are read as 64-bit integers: 0xffcccccc is 4291611852, more than a 32-bit int can
    // hold as a positive number.
    EXPECT_EQ ((juce::int64) bg["itemColour"], (juce::int64) 0xffcccccc);
    EXPECT_EQ ((juce::int64) bg["textColour"], (juce::int64) 0xa2181818);
    EXPECT_EQ (juce::JSON::toString (bg["area"], true), "[0.0, 0.0, 200.0, 60.0]");

    const auto path = f.lastArgument ("drawThumbnailPath");
    EXPECT_EQ (juce::JSON::toString (path["area"], true), "[0.0, 0.0, 200.0, 60.0]") << "the path's bounds";
    EXPECT_TRUE (path["path"].isObject());

    // The index, the colour with its alpha and the closing false of the direct call come back
    // unchanged. The component itself is enabled, so enabled reports the argument here.
    const auto range = f.lastArgument ("drawThumbnailRange");
    EXPECT_EQ ((int) range["rangeIndex"], 2);
    EXPECT_EQ ((juce::int64) range["rangeColour"], (juce::int64) 0x80ff0000);
    EXPECT_FALSE ((bool) range["enabled"]);
    EXPECT_EQ ((int) f.lastArgument ("drawThumbnailRuler")["xPosition"], 33);
    EXPECT_EQ (f.lastArgument ("drawThumbnailText")["text"].toString(), "file.wav");

    // Bars (mode 1 with 40 samples a pixel): the engine draws them, even with
    // every name registered.
    auto o = th.getRenderOptions();
    o.displayMode = 1;
    th.setRenderOptions (o);
    th.setBuffer (44100.0, sineBuffer (8000), {});
    // The test does not set this option itself. It has to be on before painting, or the count of 0
    // for drawThumbnailRectangleList would say nothing about bars.
    ASSERT_TRUE (th.getRenderOptions().useRectList);

    juce::Image bars (juce::Image::ARGB, 200, 60, true);
    juce::Graphics g (bars);
    // The first paint has already counted a background, so the check is for one more. The
    // rectangle list is compared with 0 instead, which covers both paints.
    const auto backgrounds = f.numCalls ("drawThumbnailBackground");
    th.paintEntireComponent (g, true);
    EXPECT_EQ (f.numCalls ("drawThumbnailBackground"), backgrounds + 1);
    EXPECT_EQ (f.numCalls ("drawThumbnailRectangleList"), 0);
    th.setLookAndFeel (nullptr);
}

} // namespace vantor::test
