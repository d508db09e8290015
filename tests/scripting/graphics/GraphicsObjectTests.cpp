// The script graphics object: what each call records (types and fields),
// what layers and post effects do to the replayed pixels, and malformed
// arguments that must stay in range.

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/ui/drawing/DrawActionsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vantor::test
{
namespace
{

namespace A = ScriptedDrawActions;
namespace P = ScriptedPostDrawActions;
using ScriptingObjects::GraphicsObject;
using ScriptingObjects::PathObject;

juce::var array (std::initializer_list<juce::var> values)
{
    juce::Array<juce::var> a;

    for (const auto& v : values)
        a.add (v);

    return a;
}

juce::var json (const char* text)
{
    return juce::JSON::parse (text);
}

struct TestOwner : public GraphicsObject::Owner
{
    juce::Image getLoadedImage (const juce::String& name) const override
    {
        const auto it = images.find (name);
        return it != images.end() ? it->second : juce::Image();
    }
    juce::Rectangle<int> getOwnerArea() const override { return area; }

    std::map<juce::String, juce::Image> images;
    juce::Rectangle<int> area { 0, 0, 200, 100 };
};

struct GraphicsFixture
{
    GraphicsFixture() { graphics = new GraphicsObject (&module, &owner); }

    // Publishes what was recorded and answers the published list.
    juce::Array<DrawActions::ActionBase*> flush()
    {
        handler().flushDrawActions();
        return publishedActions (handler());
    }

    template <typename T>
    T* only()
    {
        const auto list = flush();
        EXPECT_EQ (list.size(), 1);
        return list.size() == 1 ? dynamic_cast<T*> (list[0]) : nullptr;
    }

    juce::var newPath (std::function<void (juce::Path&)> build)
    {
        auto* p = new PathObject (&module);
        build (p->getPath());
        return juce::var (p);
    }

    DrawActions::Handler& handler() { return graphics->getDrawHandler(); }
    GraphicsObject& g() { return *graphics; }

    // What was recorded, published and replayed.
    juce::Image rendered (float scale = 1.0f)
    {
        flush();
        return render (scale);
    }

    // The published list replayed for a panel of 200 x 100.
    juce::Image render (float scale = 1.0f)
    {
        TestPanel panel (handler());
        panel.setSize (200, 100);
        return replay (handler(), panel, scale);
    }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    TestOwner owner;
    juce::ReferenceCountedObjectPtr<GraphicsObject> graphics;
};

// The stored bytes of an opaque colour.
Bytes opaque (juce::uint8 r, juce::uint8 g, juce::uint8 b)
{
    return { b, g, r, 255 };
}

} // namespace

TEST (GraphicsObject, PlainCallsRecordTheirConvertedFields)
{
    GraphicsFixture f;
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    f.g().drawLine (10, 20, 30, 40, 1);
    auto* line = f.only<A::drawLine>();
    ASSERT_NE (line, nullptr);
    EXPECT_EQ (line->shape, juce::Line<float> (10.0f, 30.0f, 20.0f, 40.0f));
    EXPECT_EQ (line->stroke, 1.0f);

    f.g().drawRect (array ({ 0, 0, 10, 10 }), nan);
    auto* rect = f.only<A::drawRect>();
    ASSERT_NE (rect, nullptr);
    EXPECT_EQ (rect->stroke, 0.0f);
    EXPECT_EQ (rect->shape, juce::Rectangle<float> (0, 0, 10, 10));

    f.g().drawLine (std::numeric_limits<double>::infinity(), 1.0e300, 1.0e-40, nan, 2);
    line = f.only<A::drawLine>();
    ASSERT_NE (line, nullptr);
    EXPECT_EQ (line->shape, juce::Line<float> (0.0f, 0.0f, 0.0f, 0.0f)) << "made finite: infinite, too large, denormal";

    f.g().fillRect ("x");
    auto* fill = f.only<A::fillRect>();
    ASSERT_NE (fill, nullptr);
    EXPECT_TRUE (fill->value.isEmpty());
    EXPECT_EQ (f.g().getRectangleResult().getErrorMessage(), "Rectangle data is not an array");
    f.g().fillRect (array ({ 1, 2, 3, 4 }));
    f.flush();
    EXPECT_TRUE (f.g().getRectangleResult().wasOk());

    // A horizontal line whose end lies before its start draws nothing.
    f.g().fillAll ("0xFF000000");
    f.g().setColour ("0xFFFFFFFF");
    f.g().drawHorizontalLine (5, 20, 10);
    ASSERT_EQ (f.flush().size(), 3);
    EXPECT_NE (dynamic_cast<A::drawHorizontalLine*> (publishedActions (f.handler())[2]), nullptr);
    EXPECT_EQ (getBytes (f.render(), 15, 5), opaque (0, 0, 0));

    f.g().fillAll ("0xFF000000");
    f.g().setColour ("0xFFFFFFFF");
    f.g().drawHorizontalLine (5, 10, 20);
    EXPECT_EQ (getBytes (f.rendered(), 15, 5), opaque (255, 255, 255));

    f.g().drawFittedText ("abc", array ({ 1.5, 2, 30, 40 }), "left", 2, 0.5);
    auto* fitted = f.only<A::drawFittedText>();
    ASSERT_NE (fitted, nullptr);
    EXPECT_EQ (fitted->area, juce::Rectangle<int> (1, 2, 30, 40));
    EXPECT_EQ (fitted->justification.getFlags(), juce::Justification::left);
    EXPECT_EQ (fitted->maxLines, 2);

    f.g().drawRepaintMarker ("");
    auto* marker = f.only<A::drawRepaintMarker>();
    ASSERT_NE (marker, nullptr);
    EXPECT_EQ (marker->label, "anonymous repaint");

    EXPECT_FALSE (f.g().applyShader (5, array ({ 0, 0, 10, 10 })));
    EXPECT_TRUE (f.flush().isEmpty());
}

TEST (GraphicsObject, TheMethodTableHoldsFiftyMethodsUnderTheirArgumentCounts)
{
    GraphicsFixture f;

    const std::pair<const char*, int> methods[] = {
        { "fillAll", 1 }, { "drawLine", 5 }, { "drawHorizontalLine", 3 }, { "setFontWithSpacing", 3 },
        { "drawAlignedTextShadow", 4 }, { "drawFittedText", 5 }, { "drawMultiLineText", 5 }, { "drawImage", 4 },
        { "drawDropShadowFromPath", 5 }, { "desaturate", 0 }, { "applyMask", 3 }, { "applyShader", 2 },
        { "endLayer", 0 }, { "beginBlendLayer", 2 }, { "getStringWidth", 1 }, { "drawRepaintMarker", 1 },
    };

    for (const auto& [name, numArgs] : methods)
    {
        int index = -1, args = -1;
        EXPECT_TRUE (f.g().getIndexAndNumArgsForFunction (name, index, args)) << name;
        EXPECT_EQ (args, numArgs) << name;
    }

    juce::Array<juce::Identifier> names;
    f.g().getAllFunctionNames (names);
    EXPECT_EQ (names.size(), 50);

    int index = -1, args = -1;
    ASSERT_TRUE (f.g().getIndexAndNumArgsForFunction ("applyShader", index, args));
    const juce::var callArgs[] = { 5, juce::var() };
    EXPECT_EQ (f.g().callFunction (index, callArgs, 2), juce::var (false));
}

TEST (GraphicsObject, PostEffectsBindToTheInnermostOpenLayer)
{
    GraphicsFixture f;

    f.g().gaussianBlur (10);
    f.g().desaturate();
    EXPECT_TRUE (f.flush().isEmpty()) << "no layer: effects are dropped";

    f.g().beginLayer (false);
    f.g().gaussianBlur (500);
    f.g().boxBlur (-5);
    f.g().beginLayer (false);
    f.g().applySepia();
    f.g().endLayer();
    f.g().applyVignette (1, 1, 1);
    f.g().endLayer();
    f.g().desaturate();

    const auto list = f.flush();
    ASSERT_EQ (list.size(), 1);
    auto* outer = dynamic_cast<DrawActions::ActionLayer*> (list[0]);
    ASSERT_NE (outer, nullptr);
    ASSERT_EQ (outer->getNumPostActions(), 3) << "the effect after the inner endLayer binds to the outer layer";
    EXPECT_EQ (dynamic_cast<P::guassianBlur*> (outer->getPostAction (0))->radius, 100);
    EXPECT_EQ (dynamic_cast<P::boxBlur*> (outer->getPostAction (1))->radius, 0);
    EXPECT_NE (dynamic_cast<P::applyVignette*> (outer->getPostAction (2)), nullptr);
    ASSERT_EQ (outer->getNumDrawActions(), 1);
    EXPECT_EQ (dynamic_cast<DrawActions::ActionLayer*> (outer->getDrawAction (0))->getNumPostActions(), 1);

    f.g().beginBlendLayer ("Screen", 0.5);
    f.g().fillRect (array ({ 0, 0, 1, 1 }));
    f.g().endLayer();
    f.g().beginBlendLayer ("multiply", 0.5);
    f.g().fillRect (array ({ 0, 0, 1, 1 }));
    f.g().beginBlendLayer (juce::var(), 0.5);

    const auto blended = f.flush();
    ASSERT_EQ (blended.size(), 2) << "an unknown mode opens no layer";
    auto* blend = dynamic_cast<DrawActions::BlendingLayer*> (blended[0]);
    ASSERT_NE (blend, nullptr);
    EXPECT_EQ (blend->getBlendMode(), 9);
    EXPECT_EQ (blend->getAlpha(), 0.5f);
    EXPECT_NE (dynamic_cast<A::fillRect*> (blended[1]), nullptr);
}

// A script that opens layers without end must not have the replay recurse
// without end: beyond the bound nothing opens, and the matching ends close
// nothing, so the effects still bind to the layer they were meant for.
TEST (GraphicsObject, LayersNestOnlyToABound)
{
    GraphicsFixture f;
    const auto bound = GraphicsObject::maxLayerDepth;

    for (int i = 0; i < bound + 10; ++i)
        f.g().beginLayer (false);

    EXPECT_EQ (f.handler().getNumOpenLayers(), bound);

    for (int i = 0; i < 10; ++i)
        f.g().endLayer();

    EXPECT_EQ (f.handler().getNumOpenLayers(), bound);
    f.g().endLayer();
    EXPECT_EQ (f.handler().getNumOpenLayers(), bound - 1);

    f.g().beginBlendLayer ("Normal", 1);
    f.g().beginBlendLayer ("Normal", 1);
    EXPECT_EQ (f.handler().getNumOpenLayers(), bound);

    // A flush closes everything, refused layers included.
    f.flush();
    f.g().beginLayer (false);
    f.g().endLayer();
    EXPECT_EQ (f.handler().getNumOpenLayers(), 0);
    f.render();
}

TEST (GraphicsObject, ImagesDrawOrShowTheirPlaceholder)
{
    GraphicsFixture f;
    f.owner.images["strip"] = juce::Image (juce::Image::ARGB, 50, 200, true);

    f.g().drawImage ("nothing", array ({ 1, 2, 30, 40 }), 0, 0);
    const auto list = f.flush();
    const char* types[] = { "setColour", "fillRect", "setColour", "drawRect", "setFont", "drawText" };
    ASSERT_EQ (list.size(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (list[i]->getType().toString(), types[i]);

    EXPECT_EQ (dynamic_cast<A::setColour*> (list[0])->value, juce::Colour (0xff808080));
    EXPECT_EQ (dynamic_cast<A::drawRect*> (list[3])->stroke, 1.0f);
    EXPECT_EQ (dynamic_cast<A::setFont*> (list[4])->value.getHeight(), 14.0f);
    EXPECT_EQ (dynamic_cast<A::drawText*> (list[5])->text, "XXX");

    f.g().drawImage ("strip", array ({ 0, 0, 0, 40 }), 0, 0);
    EXPECT_TRUE (f.flush().isEmpty());

    f.g().drawImage ("strip", array ({ 0, 0, 25, 40 }), 7, 100);
    auto* image = f.only<A::drawImage>();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->scale, 2.0f);
    EXPECT_EQ (image->yOffset, 100);

    GraphicsObject orphan (&f.module, nullptr);
    orphan.drawImage ("strip", array ({ 0, 0, 25, 40 }), 0, 0);
    orphan.getDrawHandler().flushDrawActions();
    EXPECT_EQ (publishedActions (orphan.getDrawHandler()).size(), 6);
}

TEST (GraphicsObject, GradientsTakeStopsInPairs)
{
    GraphicsFixture f;

    struct Case
    {
        juce::var data;
        bool radial;
        int numColours;
        double lastPosition;
    };

    const Case cases[] = {
        { array ({ "0xFFFF0000", 0, 0, "0xFF0000FF", 100, 0 }), false, 2, 1.0 },
        { array ({ "0xFFFF0000", 0, 0, "0xFF0000FF", 100, 0, true }), true, 2, 1.0 },
        { array ({ "0xFFFF0000", 0, 0, "0xFF0000FF", 100, 0, false, "0xFF00FF00" }), false, 2, 0.0 },
        { array ({ "0xFFFF0000", 0, 0, "0xFF0000FF", 100, 0, true, "0xFF00FF00", 0.5 }), true, 3, 0.5 },
    };

    for (const auto& c : cases)
    {
        f.g().setGradientFill (c.data);
        auto* fill = f.only<A::setGradientFill>();
        ASSERT_NE (fill, nullptr);
        EXPECT_EQ (fill->value.isRadial, c.radial);
        ASSERT_EQ (fill->value.getNumColours(), c.numColours);
        EXPECT_EQ (fill->value.point2, juce::Point<float> (100, 0));

        if (c.data.size() > 7)
        {
            bool found = false;

            for (int i = 0; i < c.numColours; ++i)
                found = found || (fill->value.getColour (i) == juce::Colour (0xff00ff00)
                                  && fill->value.getColourPosition (i) == c.lastPosition);

            EXPECT_TRUE (found) << "the green stop at " << c.lastPosition;
        }
    }

    f.g().setGradientFill (array ({ 1, 2, 3, 4, 5 }));
    f.g().setGradientFill ("no");
    EXPECT_TRUE (f.flush().isEmpty());

    // A script's long array and far points: the colours stay bounded, and
    // the replay's table for the gradient is sized without an overflow.
    juce::Array<juce::var> many { "0xFFFF0000", -3.0e38, 0, "0xFF0000FF", 3.0e38, 0, false };

    for (int i = 0; i < 20000; ++i)
    {
        many.add ("0xFF00FF00");
        many.add (1.0);
    }

    f.g().setGradientFill (many);
    f.g().fillRect (array ({ 0, 0, 200, 100 }));
    const auto list = f.flush();
    ASSERT_EQ (list.size(), 2);
    EXPECT_LE (dynamic_cast<A::setGradientFill*> (list[0])->value.getNumColours(), GraphicsObject::maxGradientColours);
    f.render();
}

TEST (GraphicsObject, NoiseTakesANumberOrAnObject)
{
    GraphicsFixture f;

    struct Case
    {
        juce::var amount;
        float alpha, scale;
        juce::Rectangle<int> area;
    };

    const Case cases[] = {
        { 2, 1.0f, 1.0f, { 0, 0, 200, 100 } },
        { 0.5, 0.5f, 1.0f, { 0, 0, 200, 100 } },
        { json (R"({"alpha": 0.5, "scaleFactor": 10})"), 0.5f, 2.0f, { 0, 0, 200, 100 } },
        { json (R"({"alpha": 2, "scaleFactor": 5, "area": [0, 0, 10, 10]})"), 1.0f, 2.0f, { 0, 0, 10, 10 } },
        { json (R"({"alpha": -1, "scaleFactor": 0, "monochromatic": true})"), 0.0f, 0.125f, { 0, 0, 200, 100 } },
    };

    for (const auto& c : cases)
    {
        f.g().addNoise (c.amount);
        auto* noise = f.only<P::addNoise>();
        ASSERT_NE (noise, nullptr) << juce::JSON::toString (c.amount);
        EXPECT_EQ (noise->alpha, c.alpha);
        EXPECT_EQ (noise->scale, c.scale);
        EXPECT_EQ (noise->area, c.area);
    }

    f.g().addNoise (json (R"({"alpha": 1, "area": [0, 0, 0, 10]})"));
    f.g().addNoise (json (R"({"alpha": 1, "area": [0, 0, 100000, 100000]})"));
    f.g().addNoise ("0.5");
    f.owner.area = {};
    f.g().addNoise (0.5);
    EXPECT_TRUE (f.flush().isEmpty());

    // The noise lands at its alpha over its area only.
    f.owner.area = { 0, 0, 200, 100 };
    f.g().addNoise (json (R"({"alpha": 1, "area": [10, 10, 20, 20], "monochromatic": true})"));
    const auto image = f.rendered();
    EXPECT_EQ (getBytes (image, 15, 15)[3], 255);
    EXPECT_EQ (getBytes (image, 5, 5)[3], 0);
}

TEST (GraphicsObject, TransformsRotateAndFlip)
{
    GraphicsFixture f;

    f.g().flip (true, array ({ 10, 10, 200, 100 }));
    auto* flip = f.only<A::addTransform>();
    ASSERT_NE (flip, nullptr);
    float x = 30.0f, y = 7.0f;
    flip->value.transformPoint (x, y);
    EXPECT_EQ (x, 170.0f);
    EXPECT_EQ (y, 7.0f);

    f.g().flip (false, array ({ 10, 10, 200, 100 }));
    flip = f.only<A::addTransform>();
    ASSERT_NE (flip, nullptr);
    x = 30.0f, y = 7.0f;
    flip->value.transformPoint (x, y);
    EXPECT_EQ (y, 93.0f);

    const auto a = 0.5;
    f.g().rotate (a, array ({ 10, 20 }));
    auto* rotation = f.only<A::addTransform>();
    ASSERT_NE (rotation, nullptr);
    const auto c = (float) std::cos (a), s = (float) std::sin (a);
    const auto& t = rotation->value;
    EXPECT_FLOAT_EQ (t.mat00, c);
    EXPECT_FLOAT_EQ (t.mat01, -s);
    EXPECT_NEAR (t.mat02, 10.0f - c * 10.0f + s * 20.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (t.mat10, s);
    EXPECT_FLOAT_EQ (t.mat11, c);
    EXPECT_NEAR (t.mat12, 20.0f - s * 10.0f - c * 20.0f, 1.0e-4f);
}

TEST (GraphicsObject, FontsPersistAndMeasure)
{
    GraphicsFixture f;

    EXPECT_EQ (f.g().getStringWidth ("Hello"), f.mc.getStringWidthForFont ("Hello", "", 13.0f, 0.0f));
    EXPECT_GT (f.g().getStringWidth ("Hello"), 0.0f);

    f.g().setFontWithSpacing ("Default", 20, 0.1);
    f.flush();
    f.g().drawText ("next paint", array ({ 0, 0, 100, 20 }));
    f.flush();

    EXPECT_EQ (f.g().getStringWidth ("Hello"), f.mc.getStringWidthForFont ("Hello", "Default", 20.0f, 0.1f))
        << "the font of the last paint call holds";
    EXPECT_FLOAT_EQ (f.g().getCurrentFont().getExtraKerningFactor(), 0.1f);

    f.g().setFont ("Default", 16);
    auto* font = f.only<A::setFont>();
    ASSERT_NE (font, nullptr);
    EXPECT_EQ (font->value.getExtraKerningFactor(), 0.0f);
}

TEST (GraphicsObject, PathsAreCopiedAndStretched)
{
    GraphicsFixture f;
    const auto empty = f.newPath ([] (juce::Path&) {});
    const auto square = f.newPath ([] (juce::Path& p) { p.addRectangle (0, 0, 1, 1); });

    f.g().fillPath (empty, array ({ 0, 0, 10, 10 }));
    f.g().fillPath (5, array ({ 0, 0, 10, 10 }));
    EXPECT_TRUE (f.flush().isEmpty());

    f.g().drawPath (empty, "not an area", 1);
    EXPECT_NE (f.only<A::drawPath>(), nullptr);

    f.g().drawPath (empty, array ({ 0, 0, 10, 10 }), 1);
    f.g().drawPath (square, array ({ 0, 0, 0, 10 }), 1);
    EXPECT_TRUE (f.flush().isEmpty());

    f.g().fillPath (square, array ({ 10, 20, 30, 40 }));
    auto* fill = f.only<A::fillPath>();
    ASSERT_NE (fill, nullptr);
    EXPECT_EQ (fill->value.getBounds(), juce::Rectangle<float> (10, 20, 30, 40));

    // A later change of the script's path changes nothing recorded.
    dynamic_cast<PathObject*> (square.getObject())->getPath().clear();
    EXPECT_FALSE (fill->value.isEmpty());

    f.g().fillTriangle (array ({ 0, 0, 20, 10 }), 1.0);
    auto* triangle = f.only<A::fillPath>();
    ASSERT_NE (triangle, nullptr);
    const auto b = triangle->value.getBounds();
    EXPECT_NEAR (b.getWidth(), 20.0f, 1.0e-3f);
    EXPECT_NEAR (b.getHeight(), 10.0f, 1.0e-3f);
}

// A fill or stroke whose edge table (the scan lines it covers times the
// crossings of the busiest) would be huge, or that passes the flattening
// bound, is refused with a located error's text and records nothing: a
// zigzag of 300,000 lines over the panel took 1.5 GB and seconds to
// replay. A dense waveform of a second at 48 kHz is recorded.
TEST (GraphicsObject, FillsAndStrokesTooCostlyToRasteriseAreRefused)
{
    GraphicsFixture f;
    const auto zigzag = f.newPath ([] (juce::Path& p)
    {
        p.startNewSubPath (0, 0);

        for (int i = 0; i < 300000; ++i)
            p.lineTo ((float) (i % 200), (float) ((i % 2) * 100));

        p.closeSubPath();
    });
    const auto area = array ({ 0, 0, 200, 100 });

    const std::function<void()> calls[] = {
        [&] { f.g().fillPath (zigzag, area); },
        [&] { f.g().fillPath (zigzag, juce::var()); },
        [&] { f.g().drawPath (zigzag, area, 1.0); },
        [&] { f.g().beginLayer (false); f.g().applyMask (zigzag, area, false); },
        [&] { f.g().drawDropShadowFromPath (zigzag, area, (juce::int64) 0xff000000, 4, array ({ 0, 0 })); },
    };

    for (const auto& call : calls)
    {
        try
        {
            call();
            ADD_FAILURE() << "recorded";
        }
        catch (const juce::String& error)
        {
            // A stroke of so many lines passes the flattening bound first.
            EXPECT_TRUE (error.contains ("Path too large to draw: more than 16777216 scan-line crossings")
                         || error.contains ("Path too large to flatten: more than 2097152 line segments"))
                << error;
        }
    }

    // Nothing but the layer that the mask was meant for.
    const auto list = f.flush();
    ASSERT_EQ (list.size(), 1);
    auto* layer = dynamic_cast<DrawActions::ActionLayer*> (list[0]);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->getNumPostActions(), 0);

    const auto waveform = f.newPath ([] (juce::Path& p)
    {
        p.startNewSubPath (0, 50);

        for (int i = 1; i < 48000; ++i)
            p.lineTo ((float) i * 200.0f / 48000.0f, 50.0f + 45.0f * std::sin ((float) i * 0.3f) * std::sin ((float) i * 0.0007f));
    });

    f.g().fillPath (waveform, area);
    f.g().drawPath (waveform, area, 1.0);
    EXPECT_EQ (f.flush().size(), 2);

    // A path that reaches far above a sliver of the panel is counted in
    // bands without an integer out of range (the sanitizer build's
    // float-cast-overflow check): the band of a point far above the one
    // band is limited before it becomes an int.
    const auto sliver = f.newPath ([] (juce::Path& p)
    {
        p.startNewSubPath (0.0f, -1.0e6f);
        p.lineTo (10.0f, 1.0e-7f);
        p.lineTo (20.0f, -1.0e6f);
        p.closeSubPath();
    });

    f.g().fillPath (sliver, juce::var());
    f.g().drawPath (sliver, juce::var(), 1.0e-9);
    EXPECT_EQ (f.flush().size(), 2);
}

// JUCE's rasteriser turns coordinates into integers (256 steps a pixel)
// without a check: a path's coordinates beyond that range (or no number at
// all), a stroke as wide and a rotation about such a centre are bounded
// when recorded, and the replay (under the sanitizer, float-cast-overflow)
// draws them without undefined behaviour.
TEST (GraphicsObject, CoordinatesBeyondTheRasterisersRangeAreBoundedBeforeDrawing)
{
    GraphicsFixture f;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto far = f.newPath ([nan] (juce::Path& p)
    {
        p.startNewSubPath (0, 0);
        p.lineTo (1.0e30f, 5.0e9f);
        p.lineTo (-3.0e12f, 100.0f);
        p.quadraticTo (nan, 1.0e38f, 100.0f, 50.0f);
        p.cubicTo (std::numeric_limits<float>::infinity(), 0.0f, 10.0f, -1.0e20f, 20.0f, 30.0f);
        p.closeSubPath();
    });

    f.g().setColour ((juce::int64) 0xffffffff);
    f.g().fillPath (far, juce::var());
    f.g().drawPath (far, juce::var(), 1.0e30);
    f.g().drawTriangle (array ({ 10, 10, 50, 50 }), 0.0, 1.0e30);
    f.g().drawEllipse (array ({ 10, 10, 50, 50 }), 1.0e30);
    f.g().drawRoundedRectangle (array ({ 10, 10, 50, 50 }), 4.0, 1.0e30);
    f.g().rotate (0.5, array ({ 1.0e30, -1.0e30 }));
    f.g().fillPath (far, juce::var());

    const auto list = f.flush();
    ASSERT_EQ (list.size(), 8);

    const auto within = [] (juce::Rectangle<float> r)
    {
        return A::isPlaceable (r);
    };

    const auto* fill = dynamic_cast<A::fillPath*> (list[1]);
    const auto* stroke = dynamic_cast<A::drawPath*> (list[2]);
    const auto* rotation = dynamic_cast<A::addTransform*> (list[6]);
    ASSERT_NE (fill, nullptr);
    ASSERT_NE (stroke, nullptr);
    ASSERT_NE (rotation, nullptr);
    EXPECT_TRUE (within (fill->value.getBounds())) << fill->value.getBounds().toString();
    EXPECT_TRUE (within (stroke->shape.getBounds())) << stroke->shape.getBounds().toString();
    EXPECT_LE (stroke->stroke.getStrokeThickness(), A::maxImagePosition);
    EXPECT_LE (std::abs (rotation->value.getTranslationX()), 2.0f * A::maxImagePosition);
    EXPECT_LE (std::abs (rotation->value.getTranslationY()), 2.0f * A::maxImagePosition);

    for (juce::Path::Iterator it (fill->value); it.next();)
        for (const auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            EXPECT_TRUE (std::isfinite (v));

    f.render (1.0f);
    f.render (2.0f);

    // A path in range is recorded as it is.
    const auto square = f.newPath ([] (juce::Path& p) { p.addRectangle (-5.0f, 3.0f, 40.0f, 20.0f); });
    f.g().fillPath (square, juce::var());
    auto* plain = f.only<A::fillPath>();
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->value.getBounds(), juce::Rectangle<float> (-5.0f, 3.0f, 40.0f, 20.0f));

    f.g().fillPath (far, juce::var());
    f.g().drawPath (far, juce::var(), 2.0);
    f.flush();
    f.render (1.0f);
    f.render (2.0f);
}

namespace
{
// Every edge of the flattened path, each end through the transform.
template <typename Check>
void forEachEdge (const juce::Path& p, const juce::AffineTransform& t, Check check)
{
    for (juce::PathFlatteningIterator it (p, {}, 0.01f); it.next();)
    {
        juce::Point<double> a (it.x1, it.y1), b (it.x2, it.y2);
        a = { t.mat00 * a.x + t.mat01 * a.y + t.mat02, t.mat10 * a.x + t.mat11 * a.y + t.mat12 };
        b = { t.mat00 * b.x + t.mat01 * b.y + t.mat02, t.mat10 * b.x + t.mat11 * b.y + t.mat12 };
        check (a, b);
    }
}

// A path filled into an image of 200 x 100 (with the transform) by JUCE,
// or through rasterisablePath.
juce::Image filledImage (const juce::Path& p, bool bounded, const juce::AffineTransform& t = {})
{
    juce::Image image (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (t);
    g.setColour (juce::Colours::white);

    if (bounded)
        A::fillRasterisable (g, p);
    else
        g.fillPath (p);

    return image;
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            worst = juce::jmax (worst, std::abs ((int) a.getPixelAt (x, y).getAlpha() - (int) b.getPixelAt (x, y).getAlpha()));

    return worst;
}
} // namespace

// JUCE's rasteriser rounds an edge's ends to 1/256 of a pixel and steps
// along the edge by its slope: an edge almost level across a rounding step
// (0.5 / 256 here, its ends 1e-8 apart over 100 pixels) is stepped with a
// slope of 1e10, far beyond the int range, though its coordinates are
// small. What reaches the rasteriser lies within the clip (and a few
// pixels), and no edge is steeper in pixels than about 2^21; the fill looks
// as JUCE's, also for an open sub-path.
TEST (GraphicsObject, WhatReachesTheRasteriserIsInsideTheClipAndNoSteeperThanItsRange)
{
    const auto level = 0.001953125f;
    juce::Path slope;
    slope.startNewSubPath (0.0f, level - 5.0e-9f);
    slope.lineTo (100.0f, level + 5.0e-9f);
    slope.lineTo (100.0f, 80.0f);
    slope.lineTo (0.0f, 80.0f);
    slope.closeSubPath();

    juce::Path far;
    far.startNewSubPath (-1.0e6f, 10.0f);
    far.lineTo (1.0e6f, 10.0001f);
    far.lineTo (50.0f, 1.0e6f);
    far.closeSubPath();

    const juce::Rectangle<float> pixels (-4.0f, -4.0f, 208.0f, 108.0f);
    const juce::AffineTransform transforms[] = { {}, juce::AffineTransform::rotation (1.0e-10f, 100.0f, 50.0f),
                                                 juce::AffineTransform::rotation (0.3f), juce::AffineTransform::scale (4.0f),
                                                 juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi + 1.0e-9f) };

    // The rasteriser's x over an edge reaches its ends' x (times 256) plus
    // the slope: 2^28 leaves room to the int range.
    const auto steepness = [] (juce::Point<double> a, juce::Point<double> b)
    {
        const auto dx = std::abs (b.x - a.x), dy = std::abs (b.y - a.y);
        EXPECT_TRUE (dy == 0.0 || dx <= (double) (1 << 28) * dy) << "an edge of slope " << dx / dy;
    };

    const auto inside = [&pixels] (juce::Point<double> a, juce::Point<double> b)
    {
        for (const auto& q : { a, b })
            EXPECT_TRUE (pixels.toDouble().expanded (0.01).contains (q)) << q.toString();
    };

    for (const auto* p : { &slope, &far })
    {
        for (const auto& t : transforms)
        {
            const auto bounded = A::rasterisablePath (*p, pixels, t, true);
            forEachEdge (bounded, t, steepness);
            forEachEdge (bounded, t, inside);

            // Without the transform, whatever turn the context gives.
            const auto unknown = A::rasterisablePath (*p, pixels, {}, false);

            for (const auto& turn : transforms)
                forEachEdge (unknown, turn, steepness);
        }
    }

    // An edge that is not level reaches the rasteriser as it was.
    juce::Path tilted;
    tilted.startNewSubPath (10.0f, 10.0f);
    tilted.lineTo (60.0f, 30.0f);
    tilted.lineTo (20.0f, 50.0f);
    tilted.closeSubPath();
    const auto kept = A::rasterisablePath (tilted, pixels, {}, true);
    int numLines = 0;

    for (juce::Path::Iterator it (kept); it.next();)
        numLines += it.elementType == juce::Path::Iterator::lineTo ? 1 : 0;

    EXPECT_EQ (numLines, 3) << kept.toString();

    // The same fill as JUCE's, where JUCE's is defined, under either
    // winding rule and through a transform; nothing outside the area.
    juce::Path shapes;
    shapes.addStar ({ 100.0f, 50.0f }, 7, 10.0f, 45.0f, 0.2f);
    shapes.addEllipse (20.0f, 20.0f, 60.0f, 30.0f);
    shapes.addRectangle (150.0f, -500.0f, 30.0f, 1000.0f);
    shapes.addRectangle (-300.0f, 60.0f, 320.0f, 10.0f);

    // An open sub-path, as JUCE fills it.
    shapes.startNewSubPath (5.0f, 60.0f);
    shapes.lineTo (60.0f, 70.0f);
    shapes.lineTo (20.0f, 95.0f);

    for (const bool nonZero : { true, false })
    {
        shapes.setUsingNonZeroWinding (nonZero);

        for (const auto& t : { juce::AffineTransform(), juce::AffineTransform::rotation (0.4f, 100.0f, 50.0f),
                               juce::AffineTransform::scale (0.5f) })
            EXPECT_LE (largestDifference (filledImage (shapes, false, t), filledImage (shapes, true, t)), 2) << nonZero;

        EXPECT_EQ (A::rasterisablePath (shapes, pixels, {}, true).isUsingNonZeroWinding(), nonZero);
    }

    EXPECT_TRUE (A::rasterisablePath (shapes, {}, {}, true).isEmpty());
    EXPECT_TRUE (A::rasterisablePath (shapes, pixels, juce::AffineTransform::scale (0.0f), true).isEmpty());

    // Through the graphics object: filled and stroked in its own bounds,
    // replayed at two scales (the sanitizer build checks the casts).
    GraphicsFixture f;
    const auto script = f.newPath ([&] (juce::Path& p) { p = slope; });
    const auto own = slope.getBounds();
    const auto ownArea = array ({ own.getX(), own.getY(), own.getWidth(), own.getHeight() });
    f.g().setColour ((juce::int64) 0xffffffff);
    f.g().fillPath (script, ownArea);
    f.g().drawPath (script, ownArea, 1.5);
    const auto image = f.rendered (1.0f);
    EXPECT_EQ (image.getPixelAt (50, 40).getAlpha(), 255) << "the path is drawn";
    f.rendered (2.0f);
}

// The edges go back into the path's units through the inverse of the
// pixel transform, in doubles: JUCE inverts in floats and gives a
// transform whose determinant vanishes there back unchanged, and one whose
// inverse is beyond the floats as infinities. A fill through such a
// transform still lands where the transform puts it, or, where its points
// cannot be held in floats, is nothing; never a coordinate that is no
// finite number.
TEST (GraphicsObject, ThePathGoesBackThroughTheInverseOfAnyTransformItCanBeDrawnWith)
{
    const juce::Rectangle<float> pixels (-4.0f, -4.0f, 208.0f, 108.0f);

    struct Case
    {
        juce::AffineTransform toPixels;
        juce::Rectangle<float> user, expected; // expected in pixels; empty: nothing drawn
    };

    for (const auto& c : { // A determinant that vanishes in floats.
                           Case { juce::AffineTransform::scale (1.0e-23f), { 1.0e24f, 1.0e24f, 1.0e25f, 8.0e24f }, { 10.0f, 10.0f, 100.0f, 80.0f } },
                           Case { juce::AffineTransform::scale (1.0e20f, 1.0e-20f), { 1.0e-19f, 1.0e21f, 1.0e-18f, 8.0e21f }, { 10.0f, 10.0f, 100.0f, 80.0f } },
                           // An inverse beyond the floats, points within them.
                           Case { { 1.0e-39f, 0.0f, 10.0f, 0.0f, 1.0e10f, 0.0f }, { 0.0f, 1.0e-9f, 1.0e38f, 8.0e-9f }, { 10.0f, 10.0f, 0.1f, 80.0f } },
                           // A sheared sliver whose part beyond the left side
                           // goes back beyond the floats.
                           Case { { 1.0e-39f, 3.0f, 0.0f, 0.0f, 1.0f, 0.0f }, { 0.0f, -10.0f, 1.0e38f, 120.0f }, {} } })
    {
        SCOPED_TRACE (juce::String (c.toPixels.mat00) + " " + juce::String (c.toPixels.mat01));
        juce::Path p;
        p.addRectangle (c.user);
        const auto bounded = A::rasterisablePath (p, pixels, c.toPixels, true);

        for (juce::Path::Iterator it (bounded); it.next();)
            EXPECT_TRUE (std::isfinite (it.x1) && std::isfinite (it.y1));

        if (c.expected.isEmpty())
        {
            EXPECT_TRUE (bounded.isEmpty());
            continue;
        }

        const auto inPixels = bounded.getBoundsTransformed (c.toPixels);
        EXPECT_NEAR (inPixels.getX(), c.expected.getX(), 0.01f);
        EXPECT_NEAR (inPixels.getY(), c.expected.getY(), 0.01f);
        EXPECT_NEAR (inPixels.getRight(), c.expected.getRight(), 0.01f);
        EXPECT_NEAR (inPixels.getBottom(), c.expected.getBottom(), 0.01f);
    }
}

// Rotations and flips add up: each is within range, but a paint's shifts
// together (the lengths of their translations, summed) stay within
// maxImagePosition, or alternating ones would move a placeable point far
// past the rasteriser's integer range. One beyond is refused with a located
// error's text and records nothing; the next paint starts again.
TEST (GraphicsObject, TransformsOfOnePaintMoveTheDrawingBoundedly)
{
    GraphicsFixture f;
    const auto square = f.newPath ([] (juce::Path& p) { p.addRectangle (-5.0e5f, -5.0e5f, 1.0e6f, 1.0e6f); });
    const auto pi = juce::MathConstants<double>::pi;

    struct Case
    {
        const char* name;
        std::function<void (GraphicsObject&)> call;
        int numRecorded;
        bool refused;
    };

    const Case cases[] = {
        // Half turns about opposite centres: together a shift of 4 x 424,264
        // pixels each pair.
        { "alternating half turns",
          [&] (GraphicsObject& g)
          {
              for (int i = 0; i < 200; ++i)
                  g.rotate (pi, array ({ i % 2 == 0 ? 300000 : -300000, i % 2 == 0 ? 300000 : -300000 }));
          },
          1, true },
        // Mirror images over areas of different widths: a shift of 2^20 a pair.
        { "alternating flips",
          [&] (GraphicsObject& g)
          {
              for (int i = 0; i < 200; ++i)
                  g.flip (true, array ({ 0, 0, i % 2 == 0 ? 1048576 : 0, 100 }));
          },
          2, true },
        // Many small turns about the panel stay far within it.
        { "small turns",
          [&] (GraphicsObject& g)
          {
              for (int i = 0; i < 1000; ++i)
                  g.rotate (0.1, array ({ 10, 20 }));
          },
          1000, false },
    };

    for (const auto& c : cases)
    {
        try
        {
            c.call (f.g());
            EXPECT_FALSE (c.refused) << c.name << ": every transform recorded";
        }
        catch (const juce::String& error)
        {
            EXPECT_TRUE (c.refused) << c.name << ": " << error;
            EXPECT_EQ (error, "Transforms move the drawing too far: more than 1048576 pixels in one paint") << c.name;
        }

        f.g().setColour ((juce::int64) 0xffffffff);
        f.g().fillPath (square, juce::var());
        EXPECT_EQ (f.flush().size(), c.numRecorded + 2) << c.name;

        // Replayed without an integer out of range (the sanitizer build's
        // float-cast-overflow check).
        f.render (1.0f);
        f.render (3.0f);
    }
}

TEST (GraphicsObject, MalformedArgumentsStayInRange)
{
    GraphicsFixture f;
    const auto line = f.newPath ([] (juce::Path& p) { p.startNewSubPath (0, 5); p.lineTo (10, 5); });

    f.g().drawMultiLineText ("a", 5, 100, "left", 0);
    f.g().drawMultiLineText ("a", array ({ 3 }), 100, "left", 0);
    const auto texts = f.flush();
    ASSERT_EQ (texts.size(), 2);
    EXPECT_EQ (dynamic_cast<A::drawMultiLineText*> (texts[0])->startX, 0);
    EXPECT_EQ (dynamic_cast<A::drawMultiLineText*> (texts[1])->startX, 3);
    EXPECT_EQ (dynamic_cast<A::drawMultiLineText*> (texts[1])->baselineY, 0);

    f.g().fillRoundedRectangle (array ({ 0, 0, 10, 10 }), json (R"({"CornerSize": 3, "Rounded": [true]})"));
    auto* rounded = f.only<A::fillRoundedRect>();
    ASSERT_NE (rounded, nullptr);
    EXPECT_FALSE (rounded->data.allRounded);
    EXPECT_TRUE (rounded->data.roundTopLeft);
    EXPECT_FALSE (rounded->data.roundTopRight || rounded->data.roundBottomLeft || rounded->data.roundBottomRight);

    f.g().setGradientFill (array ({ "0xFFFF0000", 0, 0, "0xFF0000FF", 100, 0, false, "0xFF00FF00", 0.5, "0xFF00FFFF" }));
    auto* gradient = f.only<A::setGradientFill>();
    ASSERT_NE (gradient, nullptr);
    // The dangling colour takes position 0: the first stop's place.
    ASSERT_EQ (gradient->value.getNumColours(), 3);
    EXPECT_EQ (gradient->value.getColour (0), juce::Colour (0xff00ffff));

    // Radii that would have the replay allocate without bound.
    const auto square = f.newPath ([] (juce::Path& p) { p.addRectangle (0, 0, 1, 1); });
    f.g().fillRect (array ({ 10, 10, 20, 20 }));
    f.g().addDropShadowFromAlpha ("0xFF000000", 2000000000);
    f.g().drawDropShadowFromPath (square, array ({ 0, 0, 10, 10 }), "0xFF000000", 2000000000, array ({ 0, 0 }));
    f.g().drawDropShadowFromPath (square, array ({ 0, 0, 10, 10 }), "0xFF000000", -5, array ({ 0, 0 }));
    EXPECT_EQ (f.flush().size(), 4);
    f.render();

    // Areas far outside any window place nothing.
    f.owner.images["image"] = juce::Image (juce::Image::ARGB, 10, 10, true);
    const auto far = array ({ 3.0e9, -3.0e9, 1.0e38, 10 });
    f.g().drawImage ("image", far, 0, 0);
    f.g().drawDropShadow (far, "0xFF000000", 2000000000);
    f.g().drawDropShadowFromPath (square, far, "0xFF000000", 10, array ({ 1.0e30, 0 }));
    f.g().addNoise (json (R"({"alpha": 1, "area": [2000000000, 2000000000, 10, 10]})"));
    EXPECT_EQ (f.flush().size(), 4);
    f.render (2.0f);

    // Texts, lines and shapes far outside any window: every call records and
    // replays without an integer overflow (UBSan) in JUCE's placement.
    const auto huge = array ({ 2.0e9, 2.0e9, 2.0e9, 2.0e9 });
    const auto farOut = array ({ -3.0e38, 3.0e38, 3.0e38, 3.0e38 });

    for (const auto& a : { huge, farOut })
    {
        f.g().setFont ("Default", 12);
        f.g().drawText ("far", a);
        f.g().drawAlignedText ("far", a, "left");
        f.g().drawFittedText ("far", a, "left", 2000000000, 1.0);
        f.g().drawMultiLineText ("far away", array ({ 3.0e30, -3.0e30 }), 2000000000, "right", 1.0e30);
        f.g().drawAlignedTextShadow ("far", a, "left", json (R"({"Radius": 3, "Offset": [1, 1]})"));
        f.g().fillRect (a);
        f.g().drawRect (a, 1);
        f.g().fillEllipse (a);
        f.g().fillRoundedRectangle (a, json (R"({"CornerSize": 3, "Rounded": [true]})"));
        f.g().fillTriangle (a, 1.0);
        f.g().drawLine (3.0e38, -3.0e38, 3.0e38, 2.0e9, 1.0);
        f.g().drawHorizontalLine (3.0e9, -3.0e38, 3.0e38);

        // A flip over the widest area shifts by the whole bound: a second
        // one in the same paint is refused.
        if (a.equals (huge))
            f.g().flip (true, a);
        else
            EXPECT_THROW (f.g().flip (true, a), juce::String);
    }

    f.flush();
    f.render (2.0f);

    f.g().drawDropShadowFromPath (line, array ({ 0, 0, 10, 10 }), "0xFF000000", 3, array ({ 0, 0 }));
    f.g().beginLayer (false);
    f.g().applyMask (line, array ({ 0, 0, 10, 10 }), false);
    f.g().endLayer();
    const auto list = f.flush();
    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (dynamic_cast<DrawActions::ActionLayer*> (list[0])->getNumPostActions(), 0)
        << "a path without height is not stretched into the mask's area";

    f.render();
}

//==============================================================================
// Replayed pixels.

TEST (GraphicsObject, RoundedRectanglesRoundOnlyTheirFlaggedCorners)
{
    GraphicsFixture f;

    struct Case
    {
        juce::var corners;
        bool topLeftFilled, bottomRightFilled;
    };

    const Case cases[] = {
        { 10, false, false },
        { json (R"({"CornerSize": 10, "Rounded": [false, false, false, true]})"), true, false },
        { json (R"({"CornerSize": 10, "Rounded": [true, false, false, false]})"), false, true },
        { json (R"({"CornerSize": 5, "Rounded": [false, false, false, false]})"), true, true },
    };

    for (const auto& c : cases)
    {
        f.g().setColour ("0xFFFFFFFF");
        f.g().fillRoundedRectangle (array ({ 10, 10, 60, 40 }), c.corners);
        const auto image = f.rendered();
        EXPECT_EQ (getBytes (image, 10, 10)[3] == 255, c.topLeftFilled) << juce::JSON::toString (c.corners);
        EXPECT_EQ (getBytes (image, 69, 49)[3] == 255, c.bottomRightFilled) << juce::JSON::toString (c.corners);
        EXPECT_EQ (getBytes (image, 40, 30)[3], 255);
    }

    // The outline of a plain rectangle: its corner pixel is drawn.
    f.g().setColour ("0xFFFFFFFF");
    f.g().drawRoundedRectangle (array ({ 10, 10, 60, 40 }), json (R"({"CornerSize": 5, "Rounded": [false, false, false, false]})"), 2);
    const auto image = f.rendered();
    EXPECT_EQ (getBytes (image, 10, 10)[3], 255);
    EXPECT_EQ (getBytes (image, 40, 30)[3], 0);
}

TEST (GraphicsObject, LayerEffectsChangeTheLayersPixels)
{
    GraphicsFixture f;

    const auto layered = [&] (std::function<void()> effect)
    {
        f.g().beginLayer (false);
        f.g().setColour ("0xFFFF0000");
        f.g().fillRect (array ({ 20, 20, 40, 40 }));
        f.g().setColour ("0xFF0000FF");
        f.g().fillRect (array ({ 60, 20, 40, 40 }));
        effect();
        f.g().endLayer();
        return f.rendered();
    };

    const auto plain = layered ([] {});
    EXPECT_EQ (getBytes (plain, 30, 30), opaque (255, 0, 0));

    EXPECT_EQ (largestByteDifference (layered ([&] { f.g().applyVignette (1, 1, 1); }), plain), 0);
    EXPECT_EQ (getBytes (layered ([&] { f.g().desaturate(); }), 30, 30), opaque (85, 85, 85));
    EXPECT_EQ (getBytes (layered ([&] { f.g().applySepia(); }), 30, 30), opaque (100, 88, 69));

    const auto gaussian = layered ([&] { f.g().gaussianBlur (10); });
    const auto box = layered ([&] { f.g().boxBlur (10); });
    EXPECT_EQ (largestByteDifference (gaussian, box), 0);
    EXPECT_GT (largestByteDifference (gaussian, plain), 20) << "the blur changed the edges";
    EXPECT_EQ (largestByteDifference (layered ([&] { f.g().gaussianBlur (-3); }), plain), 0);

    EXPECT_GT (largestByteDifference (layered ([&] { f.g().applySharpness (-2); }), plain), 0);
}

TEST (GraphicsObject, AShadowFromAlphaFirstAddsNothing)
{
    GraphicsFixture f;

    f.g().addDropShadowFromAlpha ("0xFF000000", 10);
    f.g().setColour ("0xFFFFFFFF");
    f.g().fillRect (array ({ 50, 30, 40, 40 }));
    const auto first = f.rendered();
    EXPECT_EQ (getBytes (first, 45, 50)[3], 0);

    f.g().setColour ("0xFFFFFFFF");
    f.g().fillRect (array ({ 50, 30, 40, 40 }));
    f.g().addDropShadowFromAlpha ("0xFF000000", 10);
    EXPECT_GT (getBytes (f.rendered(), 45, 50)[3], 0) << "after the fill its shadow shows";
}

TEST (GraphicsObject, AMaskedLayerMatchesAPlainFillOfItsPath)
{
    for (float scale : { 1.0f, 2.0f })
    {
        GraphicsFixture f;
        const auto circle = f.newPath ([] (juce::Path& p) { p.addEllipse (0, 0, 1, 1); });
        const auto area = array ({ 30, 10, 80, 60 });

        f.g().setColour ("0xFF00FF00");
        f.g().fillPath (circle, area);
        const auto expected = f.rendered (scale);

        f.g().beginLayer (false);
        f.g().fillAll ("0xFF00FF00");
        f.g().applyMask (circle, area, false);
        f.g().endLayer();
        const auto masked = f.rendered (scale);

        EXPECT_LE (largestByteDifference (masked, expected), 1) << "scale " << scale;
        EXPECT_EQ (getBytes (masked, (int) (70 * scale), (int) (40 * scale))[3], 255);

        f.g().beginLayer (false);
        f.g().fillAll ("0xFF00FF00");
        f.g().applyMask (circle, area, true);
        f.g().endLayer();
        const auto inverted = f.rendered (scale);
        EXPECT_EQ (getBytes (inverted, (int) (70 * scale), (int) (40 * scale))[3], 0) << "scale " << scale;
        EXPECT_EQ (getBytes (inverted, (int) (5 * scale), (int) (5 * scale))[3], 255) << "scale " << scale;
    }
}

TEST (GraphicsObject, TextShadowsLandWhereOffsetAndSpreadPutThem)
{
    GraphicsFixture f;
    f.g().setFont ("Sans Bold", 40);

    // The alpha of the rows above, inside and below a text's band.
    const auto shadowAt = [&] (const char* shadow)
    {
        f.g().drawAlignedTextShadow ("IIIII", array ({ 20, 30, 160, 40 }), "centred", json (shadow));
        return f.rendered();
    };

    const auto column = [] (const juce::Image& image, int x)
    {
        int top = -1, bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            if (getBytes (image, x, y)[3] > 128)
            {
                if (top < 0)
                    top = y;

                bottom = y;
            }
        }

        return std::make_pair (top, bottom);
    };

    // Find a column through a stroke of the unshifted shadow.
    const auto base = shadowAt (R"({"Colour": 4278190080, "Radius": 0})");
    int x = -1, tallest = 0;

    for (int i = 0; i < 200; ++i)
    {
        const auto [t, b] = column (base, i);

        if (t >= 0 && b - t > tallest)
        {
            tallest = b - t;
            x = i;
        }
    }

    ASSERT_GE (x, 0);
    const auto [top, bottom] = column (base, x);
    ASSERT_GT (bottom, top);

    const auto moved = column (shadowAt (R"({"Colour": 4278190080, "Radius": 0, "Offset": [0, 10]})"), x);
    EXPECT_NEAR (moved.first, top + 10, 1);
    EXPECT_NEAR (moved.second, bottom + 10, 1);

    const auto spread = column (shadowAt (R"({"Colour": 4278190080, "Radius": 0, "Spread": 3})"), x);
    EXPECT_NEAR (spread.first, top - 3, 1);
    EXPECT_NEAR (spread.second, bottom + 3, 1);

    // An inner shadow moved down shades the top of the strokes only.
    const auto inner = shadowAt (R"({"Colour": 4278190080, "Radius": 0, "Offset": [0, 5], "Inner": true})");
    EXPECT_GT (getBytes (inner, x, top + 1)[3], 128);
    EXPECT_LT (getBytes (inner, x, bottom - 1)[3], 64) << "only an anti-aliased edge at the bottom";
    EXPECT_EQ (getBytes (inner, x, top - 2)[3], 0);
}

} // namespace vantor::test
