/*
 * Actions are recorded into a Handler, a flush publishes them as a list, and an Iterator replays
 * that list onto a Graphics; the tests follow this path and look at the pixels, images and scales
 * that come out. Probe actions put into the recording note what the replay handed them. The tests
 * keep raw pointers to actions they have added, which stay valid only while the recording or the
 * published list holds them, so a later flush or the end of the handler can end them. Pixel bytes
 * read as blue, green, red, alpha. The last tests cover the drawn placeholder image and the noise
 * map cache.
 */
#include "tests/ui/drawing/DrawActionsTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

using namespace DrawActions;

// Returning a counted pointer lets a test keep the action alive on its own, past the list that
// held it.
ActionBase::Ptr fill (juce::Rectangle<float> area = { 0, 0, 10, 10 }, juce::Colour c = juce::Colours::red,
                      ActionCounters* counters = nullptr)
{
    return new FillAction (area, c, false, counters);
}

TEST (DrawActions, AFlushPublishesTheRecordingAndClosesOpenLayers)
{
    Handler handler;
    auto inLayer = fill(), afterFlush = fill();

    handler.beginLayer (false);
    handler.addDrawAction (inLayer);
    ASSERT_NE (handler.getCurrentLayer(), nullptr);
    // The layer was never ended: the flush itself closes it and publishes it with its content.
    handler.flushDrawActions();

    EXPECT_EQ (handler.getCurrentLayer(), nullptr);
    auto first = publishedActions (handler);
    ASSERT_EQ (first.size(), 1);
    auto* layer = dynamic_cast<ActionLayer*> (first[0]);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->getNumDrawActions(), 1);

    // The next recording starts at the top level.
    handler.addDrawAction (afterFlush);
    handler.flushDrawActions();
    // The second flush replaces the published list instead of adding to it, so the layer from the
    // first one is gone.
    EXPECT_EQ (publishedActions (handler), (juce::Array<ActionBase*> { afterFlush.get() }));
    EXPECT_EQ (handler.getNumPublishedActions(), 1);
}

TEST (DrawActions, NestedLayersNestAndCloseInnermostFirst)
{
    Handler handler;
    auto a = fill(), b = fill(), c = fill();

    // The flag says whether the layer draws on the parent's pixels. The two layers get different
    // values so that the checks at the end can tell them apart.
    handler.beginLayer (false);
    auto* outer = handler.getCurrentLayer();
    handler.beginLayer (true);
    auto* inner = handler.getCurrentLayer();
    handler.addDrawAction (a);
    handler.endLayer();
    EXPECT_EQ (handler.getCurrentLayer(), outer);
    handler.addDrawAction (b);
    handler.endLayer();
    handler.endLayer(); // none open: nothing
    handler.addDrawAction (c);
    handler.flushDrawActions();

    // Only top-level actions are in the published list; the inner layer is reached through the
    // outer one. The action added after the surplus endLayer lands at the top level, so that call
    // did no harm to the nesting.
    EXPECT_EQ (publishedActions (handler), (juce::Array<ActionBase*> { outer, c.get() }));
    ASSERT_EQ (outer->getNumDrawActions(), 2);
    EXPECT_EQ (outer->getDrawAction (0), inner);
    EXPECT_EQ (outer->getDrawAction (1), b.get());
    EXPECT_EQ (inner->getDrawAction (0), a.get());
    EXPECT_FALSE (outer->wantsToDrawOnParent());
    EXPECT_TRUE (inner->wantsToDrawOnParent());
}

TEST (DrawActions, BlendLayersAreOpenedByExactModeNameWithTheirAlphaWithinZeroToOne)
{
    Handler handler;

    // Mode names are compared with their case. A refused name opens no layer, so a caller must not
    // end one for it: endLayer would close the enclosing layer instead.
    EXPECT_FALSE (handler.beginBlendLayer ("overlay", 0.5f));
    EXPECT_EQ (handler.getCurrentLayer(), nullptr);

    ASSERT_TRUE (handler.beginBlendLayer ("Overlay", 0.5f));
    auto* blend = dynamic_cast<BlendingLayer*> (handler.getCurrentLayer());
    ASSERT_NE (blend, nullptr);
    EXPECT_EQ (blend->getBlendMode(), 11);
    EXPECT_EQ (blend->getAlpha(), 0.5f);
    EXPECT_TRUE (blend->wantsCachedImage());
    EXPECT_TRUE (blend->wantsToDrawOnParent());

    // A failed name inside a layer records into the enclosing layer.
    EXPECT_FALSE (handler.beginBlendLayer ("Nope", 1.0f));
    EXPECT_EQ (handler.getCurrentLayer(), blend);

    // The alpha is limited when the layer is made: 2 becomes 1 and -1 becomes 0. NaN fails every
    // ordinary comparison and could slip through a plain limit, so its result of 0 is checked
    // separately.
    EXPECT_EQ (BlendingLayer (0, 2.0f).getAlpha(), 1.0f);
    EXPECT_EQ (BlendingLayer (0, -1.0f).getAlpha(), 0.0f);
    EXPECT_EQ (BlendingLayer (0, std::numeric_limits<float>::quiet_NaN()).getAlpha(), 0.0f);
}

TEST (DrawActions, TypeNamesCarryTheirHash)
{
    // The hash starts at 0 and for each character is multiplied by 31 before the character's code
    // is added. For "ab" that is 97 * 31 + 98 = 3105, as the last check spells out.
    EXPECT_EQ (ActionLayer (false).getType().hash, 102749521u);
    EXPECT_EQ (ActionLayer (false).getType().toString(), "layer");
    EXPECT_EQ (BlendingLayer (0, 1.0f).getType().hash, 1992413056u); // wraps at 32 bits
    EXPECT_EQ (BlendingLayer (0, 1.0f).getType().length, 10);
    // The type depends on the class, not on how the object was made: layers with different flags
    // share one, while a blending layer has its own.
    EXPECT_TRUE (ActionLayer (false).getType() == ActionLayer (true).getType());
    EXPECT_TRUE (ActionLayer (false).getType() != BlendingLayer (0, 1.0f).getType());
    EXPECT_EQ (ActionBase::TypeName ("ab").hash, 97u * 31u + 98u);
}

TEST (DrawActions, AListWithoutImageWantingActionsDrawsStraightIntoThePanelsGraphics)
{
    Handler handler;
    TestPanel panel (handler);
    panel.setSize (20, 10);

    auto top = new FillAction ({ 0, 0, 10, 10 }, juce::Colours::red);
    auto inLayer = new FillAction ({ 10, 0, 10, 10 }, juce::Colours::blue);
    handler.addDrawAction (top);
    handler.beginLayer (false); // no post actions: wants no image
    handler.addDrawAction (inLayer);
    handler.flushDrawActions();

    // This receives the address of a Graphics local to replay, which no longer exists afterwards.
    // It may be compared but never used.
    juce::Graphics* used = nullptr;
    const auto image = replay (handler, panel, 1.0f, &used);

    // The same address in both actions proves that no image came between them and the target, not
    // even for the action inside the layer.
    EXPECT_EQ (top->lastGraphics.load(), used);
    EXPECT_EQ (inLayer->lastGraphics.load(), used);
    EXPECT_EQ (getBytes (image, 5, 5), (Bytes { 0, 0, 255, 255 }));
    EXPECT_EQ (getBytes (image, 15, 5), (Bytes { 255, 0, 0, 255 }));

    // An empty list, or a null handler, draws nothing.
    Handler empty;
    EXPECT_TRUE (isBlank (replay (empty, panel)));
    juce::Image blank (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (blank);
    // There is nothing to compare here; coming back from the call is the check.
    Handler::Iterator (nullptr).render (g, &panel);
}

TEST (DrawActions, ADrawOnParentLayerComposesOnTheParentsPixels)
{
    Handler handler;
    ColourComponent parent (juce::Colour (0xff2040c0));
    TestPanel panel (handler);
    // The panel is smaller than its parent and set off from the corner, so the image sizes below
    // have to come from the panel, not the parent.
    parent.setSize (100, 60);
    parent.addAndMakeVisible (panel);
    panel.setBounds (10, 5, 40, 30);

    ActionCounters counters;
    auto probe = new ProbePostAction();
    handler.beginLayer (true);
    // The fill covers the right half, x 20 to 40. The post action reads pixel (0, 0), which the
    // fill leaves alone, so it shows what the layer image started from.
    handler.addDrawAction (fill ({ 20, 0, 20, 30 }, juce::Colours::white, &counters));
    handler.getCurrentLayer()->addPostAction (probe);
    handler.flushDrawActions();

    const auto image = replay (handler, panel);

    // The post action saw the parent's pixels under the panel; the white
    // fill went onto them.
    EXPECT_EQ (probe->size, juce::Rectangle<int> (40, 30));
    EXPECT_EQ (probe->pixel, (Bytes { 0xc0, 0x40, 0x20, 255 }));
    EXPECT_EQ (getBytes (image, 5, 5), (Bytes { 0xc0, 0x40, 0x20, 255 }));
    EXPECT_EQ (getBytes (image, 30, 5), (Bytes { 255, 255, 255, 255 }));

    // The snapshot painted the panel once more, and that replay drew nothing.
    EXPECT_EQ (panel.paints, 1);
    EXPECT_EQ (counters.performs, 1);
    EXPECT_FALSE (handler.isRenderingSnapshot());

    // An opaque panel composes on a blank image, as does one without parent.
    panel.setOpaque (true);
    replay (handler, panel);
    EXPECT_EQ (probe->pixel, (Bytes { 0, 0, 0, 0 }));

    panel.setOpaque (false);
    parent.removeChildComponent (&panel);
    replay (handler, panel);
    EXPECT_EQ (probe->pixel, (Bytes { 0, 0, 0, 0 }));
    // One perform per replay: the post action also runs when the layer starts from a blank image.
    EXPECT_EQ (probe->performs, 3);
}

TEST (DrawActions, BlendLayersBlendOntoWhatLiesBeneathAndKeepItWhereTheyDrawNothing)
{
    // An opaque parent's snapshot comes from JUCE as an RGB image.
    Handler handler;
    ColourComponent parent (juce::Colour (0xff808080));
    parent.setOpaque (true);
    TestPanel panel (handler);
    parent.setSize (60, 40);
    parent.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 40, 20);

    // Multiplying darkens, so a part blended twice, or blended where nothing was drawn, would
    // change the grey checked below.
    ASSERT_TRUE (handler.beginBlendLayer ("Multiply", 1.0f));
    auto probe = new ProbeAction();
    handler.addDrawAction (probe);
    handler.addDrawAction (fill ({ 0, 0, 20, 20 }, juce::Colour (0xff808080)));
    handler.endLayer();
    handler.flushDrawActions();

    const auto image = replay (handler, panel);

    // 128 x 128 / 255 = 64 where the layer drew; the parent's grey elsewhere.
    EXPECT_EQ (getBytes (image, 5, 5), (Bytes { 64, 64, 64, 255 }));
    // The fill ends at x = 20; beyond it the layer is transparent and must leave the backdrop
    // alone.
    EXPECT_EQ (getBytes (image, 30, 5), (Bytes { 128, 128, 128, 255 }));

    // Each replay starts from a new cleared layer image (the probe, first
    // in the layer, sees it before the fill), which nothing keeps after it.
    replay (handler, panel);
    EXPECT_EQ (probe->performs, 2);
    EXPECT_EQ (probe->firstPixel, (Bytes { 0, 0, 0, 0 }));
    // The layer's image has alpha although the parent's snapshot has none. Alpha is what tells
    // untouched pixels from drawn ones when blending.
    EXPECT_EQ (probe->ownFormat, juce::Image::ARGB);
    EXPECT_FALSE (probe->getCachedImage().isValid());
}

TEST (DrawActions, AtScaleTwoTheImagesAreTwiceThePanelAndALayerDrawsLikeNoLayer)
{
    for (float scale : { 1.0f, 2.0f })
    {
        Handler plain, layered, probed;
        // One panel serves all three handlers: the iterator gets it for its geometry, and its own
        // paint is not called.
        TestPanel panel (plain);
        panel.setSize (40, 30);

        // Fractional edges, an ellipse and a translucent colour make the result sensitive: a shift
        // by part of a pixel, or composing the fill twice, changes many bytes.
        const juce::Rectangle<float> area (3.3f, 2.7f, 25.1f, 19.4f);
        const auto colour = juce::Colour (0xc0208040);

        plain.addDrawAction (new FillAction (area, colour, true));
        plain.flushDrawActions();

        auto noop = new NoopPostAction();
        layered.beginLayer (false);
        layered.addDrawAction (new FillAction (area, colour, true));
        // A post action makes the layer need an image. Without it the layer would draw straight
        // into the target and the comparison would prove nothing.
        layered.getCurrentLayer()->addPostAction (noop);
        layered.flushDrawActions();

        auto probe = new ProbeAction();
        probed.addDrawAction (probe);
        probed.flushDrawActions();

        const auto expected = replay (plain, panel, scale);
        const auto actual = replay (layered, panel, scale);
        replay (probed, panel, scale);

        EXPECT_EQ (noop->performs, 1);
        // One step of difference is allowed for rounding, as the translucent edge pixels pass
        // through one more image on the layered path.
        EXPECT_LE (largestByteDifference (actual, expected), 1) << "scale " << scale;
        // The point lies inside the ellipse, so two blank images cannot pass as equal.
        EXPECT_GT (getBytes (expected, (int) (15 * scale), (int) (12 * scale))[3], 0);

        // Sizes are in physical pixels: 40 x 30 at scale 2 gives images of 80 x 60.
        const juce::Rectangle<int> physical (juce::roundToInt (40 * scale), juce::roundToInt (30 * scale));
        EXPECT_EQ (probe->ownSize, physical);
        EXPECT_EQ (probe->mainSize, physical);
        // An action at the top level that does not draw on the parent gets an image of its own,
        // separate from the main one.
        EXPECT_FALSE (probe->ownIsMain);
        EXPECT_EQ (probe->probedScale, scale);
        EXPECT_EQ (probed.getScaleFactor(), scale);
    }
}

// Above scale 4 the image is the panel's size times the scale but drawn
// with at most 4: every action that gets an image of its own is told the
// scale it is drawn with, so a blending layer's content lands where a
// layer's does.
TEST (DrawActions, AboveScaleFourEveryImageIsDrawnWithTheSameScale)
{
    for (float scale : { 2.0f, 8.0f })
    {
        Handler layered, blended;
        ColourComponent parent1 (juce::Colours::grey), parent2 (juce::Colours::grey);
        TestPanel panel1 (layered), panel2 (blended);

        for (auto [parent, panel] : { std::pair { &parent1, &panel1 }, { &parent2, &panel2 } })
        {
            parent->setSize (20, 16);
            parent->addAndMakeVisible (panel);
            panel->setBounds (0, 0, 20, 16);
        }

        const juce::Rectangle<float> area (2.0f, 3.0f, 9.0f, 7.0f);

        layered.beginLayer (true);
        layered.addDrawAction (new FillAction (area, juce::Colours::white));
        layered.getCurrentLayer()->addPostAction (new NoopPostAction());
        layered.flushDrawActions();

        auto probe = new ProbeAction();
        // "Normal" at full alpha should look just like a plain layer, which makes the layered
        // handler a fair reference. The flush below closes the blending layer.
        ASSERT_TRUE (blended.beginBlendLayer ("Normal", 1.0f));
        blended.addDrawAction (new FillAction (area, juce::Colours::white));
        blended.addDrawAction (probe);
        blended.flushDrawActions();

        EXPECT_LE (largestByteDifference (replay (blended, panel2, scale), replay (layered, panel1, scale)), 1)
            << "scale " << scale;
        // At scale 8 the probe is told 4, while the handler goes on reporting 8. Code that places
        // content in an image has to use the action's scale, not the handler's.
        EXPECT_EQ (probe->probedScale, juce::jmin (scale, 4.0f)) << "scale " << scale;
        EXPECT_EQ (blended.getScaleFactor(), scale);
    }
}

TEST (DrawActions, ALayerWantsAnImageWhenAChildDoesAndHandsItsImageToItsChildren)
{
    Handler handler;
    TestPanel panel (handler);
    panel.setSize (12, 8);

    auto probe = new ProbeAction();
    handler.beginLayer (false);
    auto* layer = handler.getCurrentLayer();
    EXPECT_FALSE (layer->wantsCachedImage());
    handler.addDrawAction (probe);
    // The answer follows from the layer's children, so adding one that wants an image changes it
    // at once, before any flush.
    EXPECT_TRUE (layer->wantsCachedImage());
    handler.endLayer();

    // A probe beside the layer sees main.
    auto beside = new ProbeAction (true);
    handler.addDrawAction (beside);
    handler.flushDrawActions();

    replay (handler, panel, 2.0f);

    // The child's own image and main image are both the layer's image,
    // which is not main.
    EXPECT_EQ (probe->performs, 1);
    EXPECT_TRUE (probe->ownIsMain);
    EXPECT_EQ (probe->ownSize, juce::Rectangle<int> (24, 16));
    // The pixel pointers were noted during the replay and are only compared here; the images
    // behind them have been let go.
    EXPECT_NE (probe->ownPixels, beside->mainPixels);
    EXPECT_EQ (beside->ownPixels, beside->mainPixels);
    EXPECT_EQ (probe->probedScale, 2.0f);

    // Neither the layer nor its child keeps an image after the replay.
    EXPECT_FALSE (layer->getCachedImage().isValid());
    EXPECT_FALSE (probe->getCachedImage().isValid());
    EXPECT_FALSE (probe->getMainImage().isValid());
}

// A layer of a panel far larger than any window (a long list in a
// viewport) composes only the part its graphics can show: at the visible
// part's origin, at the graphics' scale.
TEST (DrawActions, ALayerOfAHugePanelComposesOnlyTheVisiblePart)
{
    for (float scale : { 1.0f, 2.0f })
    {
        Handler handler;
        TestPanel panel (handler);
        // A whole image at this size would have ten thousand million pixels, so the test can only
        // work if the visible part alone is made.
        panel.setSize (100000, 100000);

        auto probe = new ProbeAction();
        handler.beginLayer (false);
        // In the window this square runs from (10, 10) to (30, 30), so the pixels read later, at
        // 20, 5 and 35 times the scale, lie inside it, before it and beyond it.
        handler.addDrawAction (fill ({ 5010, 3010, 20, 20 }, juce::Colours::red));
        handler.addDrawAction (probe);
        handler.getCurrentLayer()->addPostAction (new NoopPostAction());
        handler.endLayer();
        handler.flushDrawActions();

        // The window shows 200 x 100 of the panel from (5000, 3000) on.
        auto image = makeImage (juce::Image::ARGB, (int) (200 * scale), (int) (100 * scale));
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            // The scale was added first, so this shift is in panel units and is the same at both
            // scales.
            g.setOrigin ({ -5000, -3000 });
            Handler::Iterator (&handler).render (g, &panel);
        }

        EXPECT_EQ (probe->ownSize, juce::Rectangle<int> ((int) (200 * scale), (int) (100 * scale))) << scale;
        // The origin is given in panel units, not physical pixels: it stays (5000, 3000) at scale
        // 2 although the image is twice as large.
        EXPECT_EQ (probe->probedOrigin, juce::Point<float> (5000.0f, 3000.0f)) << scale;
        EXPECT_EQ (getBytes (image, (int) (20 * scale), (int) (20 * scale)), (Bytes { 0, 0, 255, 255 })) << scale;
        EXPECT_EQ (getBytes (image, (int) (5 * scale), (int) (5 * scale)), (Bytes { 0, 0, 0, 0 })) << scale;
        EXPECT_EQ (getBytes (image, (int) (35 * scale), (int) (35 * scale)), (Bytes { 0, 0, 0, 0 })) << scale;
    }
}

// An image of the replay beyond the bound (the visible part of a panel on a
// display larger than any made) is never asked for: what needs it draws
// nothing, and the handler's reporter hears of it once.
TEST (DrawActions, AnImageBeyondTheBoundIsRefusedDrawsNothingAndIsReportedOnce)
{
    // The bound is on the number of pixels: 8192 x 8192 is 67,108,864 and refused, while 7680 x
    // 4320 is 33,177,600 and allowed. A side of zero also gives an invalid image.
    EXPECT_FALSE (createBoundedImage (juce::Image::ARGB, 1 << 13, 1 << 13).isValid());
    EXPECT_FALSE (createBoundedImage (juce::Image::ARGB, 0, 10).isValid());
    EXPECT_TRUE (createBoundedImage (juce::Image::ARGB, 7680, 4320).isValid());

    Handler handler;
    juce::StringArray reports;
    handler.setErrorReporter ([&reports] (const juce::String& text) { reports.add (text); });

    TestPanel panel (handler);
    panel.setSize (6000, 6000);

    ActionCounters counters;
    handler.beginLayer (false);
    handler.addDrawAction (fill ({ 0, 0, 6000, 6000 }, juce::Colours::red, &counters));
    // The post action is what makes the layer need an image. Without it the fill would go straight
    // to the target and never meet the bound.
    handler.getCurrentLayer()->addPostAction (new NoopPostAction());
    handler.endLayer();
    handler.flushDrawActions();

    // 36 million pixels; its pages stay untouched but for the probes.
    juce::Image image (juce::Image::ARGB, 6000, 6000, true, juce::SoftwareImageType());

    for (int i = 0; i < 2; ++i)
    {
        juce::Graphics g (image);
        Handler::Iterator (&handler).render (g, &panel);
    }

    // The layer is skipped as a whole: its fill is not drawn on the target in its stead, since the
    // post action could not be applied to it.
    EXPECT_EQ (counters.performs, 0);
    EXPECT_EQ (getBytes (image, 3000, 3000), (Bytes { 0, 0, 0, 0 }));
    // Two replays met the refusal but one report came, so a panel repainting many times a second
    // does not flood the reporter.
    ASSERT_EQ (reports.size(), 1) << reports.joinIntoString ("\n");
    EXPECT_TRUE (reports[0].contains ("6000 x 6000")) << reports[0];
    EXPECT_TRUE (reports[0].contains (juce::String (maxComposedPixels))) << reports[0];
}

TEST (DrawActions, TheLastAreaAndTheGlobalAreaFollowThePanelInItsWindow)
{
    Handler handler;
    juce::Component window;
    TestPanel panel (handler);
    window.setSize (400, 300);
    window.addAndMakeVisible (panel);
    panel.setBounds (30, 40, 100, 50);

    handler.addDrawAction (fill());
    handler.flushDrawActions();

    replay (handler, panel);
    // The position is the window's corner as seen from the panel, hence negative; the size is the
    // panel's own.
    EXPECT_EQ (handler.getLastArea(), juce::Rectangle<int> (-30, -40, 100, 50));
    EXPECT_EQ (handler.getTopLevelWidth(), 400);
    EXPECT_EQ (handler.getTopLevelHeight(), 300);

    // (10, 5, 20, 10) of the panel spans window rows 45 .. 55: 245 from the bottom.
    EXPECT_EQ (handler.getGlobalArea ({ 10, 5, 20, 10 }), juce::Rectangle<int> (40, 245, 20, 10));

    // At scale 2 in physical pixels: rows 90 .. 110 of 600.
    replay (handler, panel, 2.0f);
    EXPECT_EQ (handler.getLastArea(), juce::Rectangle<int> (-60, -80, 200, 100));
    EXPECT_EQ (handler.getGlobalArea ({ 10, 5, 20, 10 }), juce::Rectangle<int> (80, 490, 40, 20));

    // A script's area may be any int: the result is taken within the int
    // range, nothing overflows on the way.
    constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    // The vertical axis is flipped, so the largest y comes out as the smallest value and the
    // smallest as the largest. The scale of 2 from the last replay still holds, which is why a
    // size of 10 becomes 20.
    EXPECT_EQ (handler.getGlobalArea ({ most, most, most, most }), juce::Rectangle<int> (most, least, most, most));
    EXPECT_EQ (handler.getGlobalArea ({ least, least, 10, 10 }), juce::Rectangle<int> (least, most, 20, 20));
}

TEST (DrawActions, ListenersAreToldOncePerBurstInOrderAndGoneOnesSkipped)
{
    juce::StringArray calls;

    struct NamedListener : public Handler::Listener
    {
        NamedListener (juce::StringArray& c, juce::String n) : calls (c), name (n) {}
        void newPaintActionsAvailable (int value) override { calls.add (name + juce::String (value)); }
        juce::StringArray& calls;
        const juce::String name;
    };

    Handler handler;
    NamedListener first (calls, "a"), third (calls, "c"), removed (calls, "r");
    // Held by pointer so that it can be destroyed in the middle of the test without being removed
    // from the handler first.
    auto second = std::make_unique<NamedListener> (calls, "b");

    handler.addDrawActionListener (&first);
    handler.addDrawActionListener (second.get());
    handler.addDrawActionListener (&first); // once only
    handler.addDrawActionListener (&removed);
    handler.addDrawActionListener (&third);
    handler.removeDrawActionListener (&removed);

    // Flushes do not call the listeners directly. The message loop does it later, so three flushes
    // in a row end in one call each.
    handler.flushDrawActions();
    handler.flushDrawActions();
    handler.flushDrawActions();
    ASSERT_TRUE (pumpUntil ([&calls] { return calls.size() >= 3; }));
    // The wait ends at three calls or more, and the exact comparison then catches doubles, the
    // removed listener and a wrong order.
    EXPECT_EQ (calls, (juce::StringArray { "a0", "b0", "c0" }));

    // Destroyed while still registered: the handler has to notice and pass on to the next listener
    // without touching it.
    second.reset();
    calls.clear();
    handler.flushDrawActions();
    ASSERT_TRUE (pumpUntil ([&calls] { return calls.size() >= 2; }));
    EXPECT_EQ (calls, (juce::StringArray { "a0", "c0" }));
}

TEST (DrawActions, AnActionHeldByAListAndALayerGoesOnceWithTheLastHolder)
{
    // Declared outside the block because the actions count their deletion here while the handler
    // is being destroyed.
    ActionCounters counters;
    {
        Handler handler;
        ActionBase::Ptr shared (new FillAction ({ 0, 0, 4, 4 }, juce::Colours::green, false, &counters));

        handler.addDrawAction (shared);
        handler.beginLayer (false);
        handler.addDrawAction (shared);
        handler.addDrawAction (shared);
        handler.endLayer();
        handler.flushDrawActions();
        // The test's own hold has to go, or the action would outlive the lists and the count would
        // stay at zero.
        shared = nullptr;

        // Nothing has been recorded, so an empty list is published and the one before it, with the
        // layer inside, is released. Three holds on one action must still end in a single
        // deletion.
        handler.flushDrawActions(); // releases the first list
        EXPECT_EQ (counters.deleted, 1);

        // A cleared recording releases its actions too.
        handler.addDrawAction (new FillAction ({}, {}, false, &counters));
        handler.clearRecording();
        EXPECT_EQ (counters.deleted, 2);
    }
    // Both actions were already gone, so the end of the handler must not delete anything again.
    EXPECT_EQ (counters.deleted, 2);
}

TEST (DrawActions, TheMissingImageIsGreyWithABlackBorderAndTheWordCentred)
{
    const auto image = createMissingImage (100, 20);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (100, 20));

    // The four corners, a point on the top edge and one on the left: the border is opaque black on
    // the outermost pixels.
    for (auto [x, y] : { std::pair { 0, 0 }, { 99, 0 }, { 0, 19 }, { 99, 19 }, { 50, 0 }, { 0, 10 } })
        EXPECT_EQ (getBytes (image, x, y), (Bytes { 0, 0, 0, 255 })) << x << ", " << y;

    EXPECT_EQ (getBytes (image, 3, 3), (Bytes { 128, 128, 128, 255 }));
    EXPECT_EQ (getBytes (image, 96, 16), (Bytes { 128, 128, 128, 255 }));

    // The text's darker pixels inside the border lie around the centre.
    juce::Rectangle<int> ink;

    // The loops leave out the one-pixel border, whose black would otherwise count as text. The
    // background's bytes are 128, so a value below 100 is a pixel the lettering has darkened.
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 99; ++x)
            if (getBytes (image, x, y)[0] < 100)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (ink.isEmpty());
    // The width rules out a stray mark. The centre may be off by 3 pixels, as the letter shapes
    // depend on the font at hand.
    EXPECT_GT (ink.getWidth(), 25);
    EXPECT_NEAR (ink.getCentreX(), 50, 3);
    EXPECT_NEAR (ink.getCentreY(), 10, 3);

    EXPECT_FALSE (createMissingImage (0, 20).isValid());
    EXPECT_FALSE (createMissingImage (100, 0).isValid());
    // A single pixel is the smallest size that still gives an image; a side of zero gives an
    // invalid one.
    EXPECT_TRUE (createMissingImage (1, 1).isValid());
}

TEST (DrawActions, TheNoiseMapCacheKeepsABoundedNumberOfPixels)
{
    // A panel whose noise area changes size each frame asks for another map
    // every time: the oldest go, the newest stay valid.
    NoiseMapManager cache;
    NoiseMapManager::NoiseMap last;

    // Six maps of different height, a little over 4 million pixels each. Each size is new, so the
    // cache cannot answer from what it holds.
    for (int i = 0; i < 6; ++i)
        last = cache.getNoiseMap ({ 0, 0, 2048, 2048 + i }, true);

    // Counting each map as 2048 x 2048 is slightly too low but simple. The cast comes first so
    // that the product is worked out in 64 bits.
    EXPECT_LE ((juce::int64) cache.getNumNoiseMaps() * 2048 * 2048, NoiseMapManager::maxCachedPixels);
    EXPECT_GE (cache.getNumNoiseMaps(), 1);
    EXPECT_EQ (last.image.getBounds(), juce::Rectangle<int> (2048, 2053));
    // The same pixel data means the newest map was still in the cache. As last keeps its image
    // alive, a newly made map could not have the same address.
    EXPECT_EQ (cache.getNoiseMap ({ 0, 0, 2048, 2053 }, true).image.getPixelData(), last.image.getPixelData());
}

TEST (DrawActions, NoiseMapsAreSharedByEveryHandlerAndMadeOncePerSizeAndKind)
{
    Handler one, two;
    auto& cache = one.getNoiseMapManager();
    EXPECT_EQ (&cache, &two.getNoiseMapManager());

    // The cache is shared and other tests may have filled it, so the counts are checked against
    // this starting value.
    const int before = cache.getNumNoiseMaps();
    // The position differs from the next request but the size is the same, and both get one map:
    // only size and kind decide.
    const auto grey = cache.getNoiseMap ({ 5, 5, 13, 7 }, true);
    const auto again = two.getNoiseMapManager().getNoiseMap ({ 0, 0, 13, 7 }, true);
    const auto colour = cache.getNoiseMap ({ 0, 0, 13, 7 }, false);

    EXPECT_EQ (grey.image.getPixelData(), again.image.getPixelData());
    EXPECT_NE (colour.image.getPixelData(), grey.image.getPixelData());
    // Four requests for two maps would fail this as well as three: the repeated grey one must add
    // nothing, and the colour one must add its own.
    EXPECT_EQ (cache.getNumNoiseMaps(), before + 2);
    EXPECT_EQ (grey.image.getBounds(), juce::Rectangle<int> (13, 7));
    // An empty area gives an invalid image and leaves no entry in the cache.
    EXPECT_FALSE (cache.getNoiseMap ({ 0, 0, 0, 7 }, true).image.isValid());
    EXPECT_EQ (cache.getNumNoiseMaps(), before + 2);

    bool varied = false;

    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
        {
            const auto b = getBytes (grey.image, x, y);
            EXPECT_EQ (b[3], 255);
            EXPECT_EQ (b[0], b[1]);
            EXPECT_EQ (b[0], b[2]);
            // Comparing with the first pixel is enough: if none differs, the map is one flat
            // colour and not noise.
            varied = varied || b != getBytes (grey.image, 0, 0);
        }

    EXPECT_TRUE (varied);
}

} // namespace
} // namespace vantor::test
