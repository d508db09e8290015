// Lottie animations through Debian's rlottie: loading from JSON and from the
// compressed text, invalid data, frame clamping (the frame count stays a
// frame, its last frame is drawn), the canvas and how often frames are
// rasterised, and the playing component (timer interval, frame steps,
// normalised positions). The drawings are compared with stored PNGs (per
// channel within 8, at most 0.5 % of the pixels outside).

#include "core/lottie/RLottieAnimation.h"

#include "tests/core/lottie/LottieTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor
{
namespace
{

using test::TestLottieManager;

// Every call hands back a fresh, fully transparent image, so a pixel with alpha above zero was
// drawn by this render. The call goes through render() like any other and can raise
// getNumRenderedFrames(), so its place among the counter checks matters.
juce::Image renderAnimation (RLottieAnimation& a, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    a.render (g, {});
    return image;
}

juce::String matchesReference (const juce::Image& image, const juce::String& name)
{
    return test::checkAgainstReference (image, test::lottieTestFolder().getChildFile ("images"),
                                        test::testHome().getChildFile ("lottie-renders"), name);
}

// A tolerance of 0 makes this an exact comparison, unlike the one against stored images: one
// differing pixel is enough to fail.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    const auto d = test::compareImages (a, b, 0);
    return d.sizeMatches && d.pixelsOutside == 0;
}

// Looks at alpha alone, so an opaque black pixel counts as drawn. An image without pixels counts
// as empty.
bool isEmptyImage (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

TEST (RLottieAnimation, JsonAndItsCompressedFormLoadAlike)
{
    TestLottieManager manager;
    const auto json = test::movingSquareJson();
    ASSERT_TRUE (json.startsWithChar ('{'));

    const auto compressed = test::compressAnimationText (json);
    // Without this check, text that was never compressed could pass the next line with no decoding
    // done.
    ASSERT_FALSE (compressed.startsWithChar ('{'));
    EXPECT_EQ (RLottieAnimation::decodeAnimationData (compressed), json);

    RLottieAnimation plain (&manager, json), packed (&manager, compressed);

    for (auto* a : { &plain, &packed })
    {
        EXPECT_TRUE (a->hasAnimation());
        EXPECT_FALSE (a->isValid()); // no canvas yet
        EXPECT_EQ (a->getNumFrames(), 10);
        EXPECT_DOUBLE_EQ (a->getFrameRate(), 30.0);
        a->setSize (100, 100);
        EXPECT_TRUE (a->isValid());
        a->setFrame (4);
    }

    const auto image = renderAnimation (plain, 100);
    EXPECT_TRUE (sameImage (image, renderAnimation (packed, 100)));
    // One stored picture covers both forms, since the line above has shown the two renderings to
    // be identical.
    EXPECT_EQ (matchesReference (image, "moving-square-frame-4"), "");
}

TEST (RLottieAnimation, DataThatDoesNotLoadNeverPlays)
{
    TestLottieManager manager;
    // The texts fail at different stages: the second is JSON cut off inside its layers array, the
    // fourth is well-formed Base64 whose bytes are no zstd data.
    const juce::String broken[] = { "not an animation at all", "{ \"v\": \"5.5.2\", \"layers\": [", "",
                                    juce::MemoryBlock ("garbage", 7).toBase64Encoding(),
                                    // Base64 texts whose stated byte count is hostile: JUCE's
                                    // decoder reserves that many bytes before it decodes one.
                                    "-1.abcd", "2000000000.abcd" };

    for (const auto& data : broken)
    {
        SCOPED_TRACE (data.toStdString());
        EXPECT_NO_THROW (RLottieAnimation::decodeAnimationData (data));
        RLottieAnimation a (&manager, data);
        // With a real size set, a missing canvas cannot be the reason why isValid() is false
        // below.
        a.setSize (50, 50);
        EXPECT_FALSE (a.hasAnimation());
        EXPECT_FALSE (a.isValid());
        EXPECT_EQ (a.getNumFrames(), 0);
        EXPECT_EQ (a.getFrameRate(), 0.0);
        EXPECT_TRUE (isEmptyImage (renderAnimation (a, 50)));
        EXPECT_EQ (a.getNumRenderedFrames(), 0);

        // The component takes the same text by its own path: after a failed load, play() must not
        // start the timer.
        RLottieComponent c (&manager);
        c.loadAnimation (data);
        c.play();
        EXPECT_FALSE (c.isPlaying());
    }

    // Text that is neither JSON nor Base64 goes to the renderer unchanged.
    EXPECT_EQ (RLottieAnimation::decodeAnimationData ("not an animation at all"), "not an animation at all");

    // No manager: nothing loads.
    RLottieAnimation orphan (nullptr, test::movingSquareJson());
    // The JSON is the intact one, so the null manager alone keeps it from loading.
    EXPECT_FALSE (orphan.hasAnimation());
}

TEST (RLottieAnimation, FramesAreClampedAndTheFrameCountDrawsTheLastFrame)
{
    TestLottieManager manager;
    RLottieAnimation a (&manager, test::movingSquareJson()), last (&manager, test::movingSquareJson());
    const auto n = a.getNumFrames();

    // Clamping needs no canvas: setSize() comes later. With n = 10, -5 becomes 0 and 12 becomes
    // 10, one past the last drawable frame 9.
    a.setFrame (-5);
    EXPECT_EQ (a.getCurrentFrame(), 0);
    a.setFrame (n + 2);
    EXPECT_EQ (a.getCurrentFrame(), n);

    a.setSize (100, 100);
    last.setSize (100, 100);
    last.setFrame (n - 1);

    const auto drawnAtCount = renderAnimation (a, 100);
    // Rules out that the comparison below passes merely because both images are blank.
    EXPECT_FALSE (isEmptyImage (drawnAtCount));
    EXPECT_TRUE (sameImage (drawnAtCount, renderAnimation (last, 100)));
    EXPECT_EQ (matchesReference (drawnAtCount, "moving-square-last-frame"), "");
}

TEST (RLottieAnimation, AFrameIsRasterisedOnceAndAgainOnANewCanvas)
{
    TestLottieManager manager;
    RLottieAnimation a (&manager, test::movingSquareJson());

    a.setSize (0, 0);
    EXPECT_FALSE (a.getCanvas().isValid());
    EXPECT_TRUE (isEmptyImage (renderAnimation (a, 100)));
    EXPECT_EQ (a.getNumRenderedFrames(), 0);

    a.setSize (100, 100);
    a.setFrame (2);
    // Two renders of frame 2 on one canvas raise the count by one: the second reuses the pixels
    // already rasterised.
    renderAnimation (a, 100);
    renderAnimation (a, 100);
    EXPECT_EQ (a.getNumRenderedFrames(), 1);

    a.setSize (100, 100); // the same canvas
    renderAnimation (a, 100);
    EXPECT_EQ (a.getNumRenderedFrames(), 1);

    a.setFrame (3);
    renderAnimation (a, 100);
    EXPECT_EQ (a.getNumRenderedFrames(), 2);

    // A resized canvas is drawn at once, not left blank until the frame
    // changes.
    a.setSize (60, 60);
    EXPECT_EQ (a.getCanvas().getWidth(), 60);
    EXPECT_FALSE (isEmptyImage (renderAnimation (a, 60)));
    EXPECT_EQ (a.getNumRenderedFrames(), 3);

    a.setScaleFactor (2.0f);
    // The canvas side is the size times the scale, 60 x 2 = 120, while the image drawn into below
    // stays 60 wide.
    EXPECT_EQ (a.getCanvas().getWidth(), 120);
    const auto scaled = renderAnimation (a, 60);
    EXPECT_EQ (a.getNumRenderedFrames(), 4);
    EXPECT_FALSE (isEmptyImage (scaled));
    a.setScaleFactor (2.0f);
    // No render comes between, so this shows that the setter itself rasterises nothing.
    EXPECT_EQ (a.getNumRenderedFrames(), 4);

    // Sizes and scales from a script stay within a canvas a screen shows.
    a.setSize (100000, 5);
    // The scale is still 2 here. Each side is limited on its own, so the aspect is not kept:
    // 100000 x 2 is cut to maxCanvasSide, while 5 x 2 = 10 stays.
    EXPECT_EQ (a.getCanvas().getWidth(), RLottieAnimation::maxCanvasSide);
    EXPECT_EQ (a.getCanvas().getHeight(), 10);
    a.setSize (-20, 30);
    EXPECT_FALSE (a.getCanvas().isValid());
    // A good size again, so that the scale alone decides the results below. NaN and infinity give
    // no canvas, a finite 1000 is capped (30 x 1000 = 30000), and a scale of 1 brings back 30, as
    // the size itself was kept.
    a.setSize (30, 30);
    a.setScaleFactor (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (a.getCanvas().isValid());
    a.setScaleFactor (std::numeric_limits<float>::infinity());
    EXPECT_FALSE (a.getCanvas().isValid());
    a.setScaleFactor (1000.0f);
    EXPECT_EQ (a.getCanvas().getWidth(), RLottieAnimation::maxCanvasSide);
    a.setScaleFactor (1.0f);
    EXPECT_EQ (a.getCanvas().getWidth(), 30);
}

TEST (RLottieComponent, PlaysAtTheFrameRateAndLoops)
{
    TestLottieManager manager;
    RLottieComponent c (&manager);
    c.setSize (100, 100);

    c.play();
    EXPECT_FALSE (c.isPlaying()); // nothing loaded

    c.loadAnimation (test::compressAnimationText (test::movingSquareJson()));
    ASSERT_NE (c.getAnimation(), nullptr);
    // Loading sets the scale to 2 and takes over the component's size, hence a canvas of 100 x 2 =
    // 200.
    EXPECT_EQ (c.getAnimation()->getScaleFactor(), 2.0f);
    EXPECT_EQ (c.getAnimation()->getCanvas().getWidth(), 200);
    EXPECT_TRUE (c.isOpaque());

    c.play();
    // The interval is in whole milliseconds: 1000 / 30 = 33.3 gives 33. It reads 0 once stopped.
    EXPECT_EQ (c.getFrameInterval(), 33);
    c.stop();
    EXPECT_EQ (c.getFrameInterval(), 0);

    // The timer is stopped and its callback called by hand, so the steps do not depend on timing.
    // Ten steps from frame 0 go through 9 and wrap to 0; playing never stops at 10, although
    // setFrame() accepts it.
    juce::Array<int> frames;
    frames.add (c.getCurrentFrame());

    for (int i = 0; i < 10; ++i)
    {
        c.timerCallback();
        frames.add (c.getCurrentFrame());
    }

    EXPECT_EQ (frames, juce::Array<int> ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0 }));

    c.setFrameNormalised (0.5);
    // Positions are scaled by the frame count, not by the last frame: 0.5 x 10 = 5, and 5 / 10
    // gives 0.5 back.
    EXPECT_EQ (c.getCurrentFrame(), 5);
    EXPECT_DOUBLE_EQ (c.getCurrentFrameNormalised(), 0.5);

    // Not clamped here; painting clamps the animation's frame.
    c.setFrameNormalised (3.0);
    EXPECT_EQ (c.getCurrentFrame(), 30);

    c.setFrameNormalised (0.3);
    juce::Image image (juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }
    EXPECT_EQ (matchesReference (image, "component-frame-3"), "");

    // Loading again starts at frame 0.
    c.loadAnimation (test::movingSquareJson());
    // The component stood at frame 3 before, so the 0 comes from loading.
    EXPECT_EQ (c.getCurrentFrame(), 0);
}

// Here the real timer drives the frames through the message loop. The condition is >= 3 rather
// than == 3 because more than one tick may pass between two checks.
TEST (RLottieComponent, TheTimerStepsTheFrames)
{
    TestLottieManager manager;
    RLottieComponent c (&manager);
    c.setSize (40, 40);
    c.loadAnimation (test::movingSquareJson());
    c.play();

    EXPECT_TRUE (test::pumpUntil ([&c] { return c.getCurrentFrame() >= 3; }, 10000))
        << "waited for the frame timer to reach frame 3, at " << c.getCurrentFrame();
    c.stop();
}

} // namespace
} // namespace vantor
