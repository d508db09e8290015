// The zoom grip of "ZoomHandler.js" (ZoomPanel in the interface's bottom-right
// corner) in the plug-in editor, driven through the window's peer: the zoom
// a drag gives (from the zoom at the press, on the 0.025 grid, within 0.4,
// 2.0 and the screen's height over 962), no change asked when the zoom
// stays, the grip's brightness under the mouse and its cursor.

#include "tests/project/ProductEditorSupport.h"

namespace vantor::test
{
namespace
{

// Counts the scale changes the settings announce.
struct ScaleChanges : public GlobalSettingManager::ScaleFactorListener
{
    void scaleFactorChanged (float newFactor) override
    {
        ++count;
        last = newFactor;
    }

    int count = 0;
    float last = 0.0f;
};

class ProductZoom : public ProductEditor
{
protected:
    // A press, one drag event by `delta` and the release, as the window
    // gets them, starting at the grip's centre. One drag event: each event
    // is measured at the zoom of its moment, and the window only follows a
    // new zoom once the message loop runs.
    bool dragGrip (juce::Point<int> delta)
    {
        auto* grip = widget ("ZoomPanel");
        auto* peer = grip != nullptr ? grip->getPeer() : nullptr;

        if (peer == nullptr)
            return false;

        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto start = peer->getComponent().getLocalPoint (grip, grip->getLocalBounds().getCentre()).toFloat();
        const auto left = juce::ModifierKeys::leftButtonModifier;
        auto now = juce::Time::getMillisecondCounter();
        const auto send = [&] (juce::Point<float> p, juce::ModifierKeys mods)
        {
            peer->handleMouseEvent (source.getType(), p, mods, juce::MouseInputSource::defaultPressure, 0.0f, now += 10);
        };

        send (start, {});
        send (start, left);
        send (start + delta.toFloat(), left);
        send (start + delta.toFloat(), {});
        return true;
    }

    // The mouse moved over the grip (or off it into the interface).
    bool moveMouse (bool overGrip)
    {
        auto* grip = widget ("ZoomPanel");
        auto* peer = grip != nullptr ? grip->getPeer() : nullptr;

        if (peer == nullptr)
            return false;

        const auto target = overGrip ? peer->getComponent().getLocalPoint (grip, juce::Point<int> (10, 10))
                                     : peer->getComponent().getLocalPoint (content, juce::Point<int> (500, 500));
        peer->handleMouseEvent (juce::Desktop::getInstance().getMainMouseSource().getType(), target.toFloat(), {},
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::getMillisecondCounter());
        return true;
    }

    void resetZoom()
    {
        processor->setGlobalScaleFactor (1.0, juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([this] { return editor->getScaleFactor() == 1.0f; })) << "the editor back at zoom 1";
    }

    void useScreenHeight (int height)
    {
        // The scopes nest: the old one goes first.
        display.reset();
        display = std::make_unique<platform::ScopedMainDisplay> (platform::MainDisplayInfo { 1.0, height });
        DesktopStateCopy::refresh();
    }

    // The most opaque pixel of the grip as its widget paints it.
    int gripAlpha (int expected)
    {
        auto* grip = widget ("ZoomPanel");
        int alpha = -1;

        settledSnapshot (*grip, [&] (const juce::Image& image)
        {
            alpha = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());

            return std::abs (alpha - expected) <= 3;
        }, 3000);

        return alpha;
    }
};

} // namespace

TEST_F (ProductZoom, ADragZoomsFromThePressOnTheStepGridWithinItsLimits)
{
    struct Case
    {
        int screenHeight;
        juce::Point<int> drag;
        double zoom;
        const char* why;
    };

    const Case cases[] = {
        { 1024, { 40, 0 }, 1.025, "1 + 40 / 1163 + 0.0125 = 1.0469, down to the step" },
        { 1024, { 0, 40 }, 1.05, "downwards by the height: 1 + 40 / 962 + 0.0125 = 1.0541" },
        { 1024, { 30, 20 }, 1.025, "the wider way by the width: 1 + 30 / 1163 + 0.0125 = 1.0383" },
        { 1024, { 400, 0 }, 1.05, "the screen: 1024 / 962 = 1.0644 before 1.356" },
        { 1000, { 400, 0 }, 1.025, "the screen: 1000 / 962 = 1.0395" },
        { 3000, { 1500, 0 }, 2.0, "2.0 before the screen's 3.12 and the drag's 2.30" },
        { 1024, { -800, -800 }, 0.4, "never below 0.4: 1 - 800 / 962 + 0.0125 = 0.181" },
        { 1024, { -300, -200 }, 0.8, "upwards by the height: 1 - 200 / 962 + 0.0125 = 0.8046" },
        { 0, { 400, 0 }, 1.35, "no display known, no screen limit: 1 + 400 / 1163 + 0.0125 = 1.356" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        useScreenHeight (c.screenHeight);
        ASSERT_EQ (eval ("Content.getScreenBounds(false)[3]").toString(), juce::String (c.screenHeight));

        ASSERT_TRUE (dragGrip (c.drag));
        EXPECT_TRUE (pumpUntil ([&] { return (double) processor->getGlobalScaleFactor() == (float) c.zoom; }))
            << "zoom " << c.zoom << ", have " << processor->getGlobalScaleFactor();
        EXPECT_TRUE (pumpUntil ([&] { return editor->getScaleFactor() == (float) c.zoom; })) << "the editor following";

        resetZoom();
    }
}

// Zooms on the grid stay where they are, however their decimals round: z
// minus z modulo 0.025 takes 0.7 or 1.05 to the step below, and a sum that
// lands a hair below the grid (0.7 + 0.0125 + 0.0125 is 0.7249999999999999
// in doubles) counts as the step it stands for; other zooms go down.
TEST_F (ProductZoom, TheStepGridKeepsTheZoomsOnItAndRoundsTheOthersDown)
{
    struct Case
    {
        const char* z;
        double expected;
    };

    for (const auto& c : { Case { "0.7", 0.7 }, Case { "1.05", 1.05 }, Case { "0.4", 0.4 }, Case { "2.0", 2.0 },
                           Case { "0.7 + 0.0125 + 0.0125", 0.725 }, Case { "1.0749", 1.05 }, Case { "1.0469", 1.025 },
                           Case { "0.424", 0.4 } })
        EXPECT_EQ ((double) eval ("ZoomHandler.roundDown(" + juce::String (c.z) + ")"), c.expected) << c.z;
}

TEST_F (ProductZoom, AZoomThatStaysAsksForNoChange)
{
    // At 1.0, and at 1.025 as the settings keep a zoom read back from the
    // stored settings (as a float, 1.0249999761...), which the step 1.025
    // does not equal: the settings take any other value as a change and
    // tell their listeners.
    for (const auto zoom : { 1.0, (double) 1.025f })
    {
        SCOPED_TRACE (zoom);
        processor->setGlobalScaleFactor (zoom, juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([&] { return editor->getScaleFactor() == (float) zoom; })) << "the editor at the zoom";

        ScaleChanges changes;
        processor->addScaleFactorListener (&changes);

        // 1 + 10 / 1163 + 0.0125 = 1.0211 lies in the step of 1.0 (1.0463 in
        // that of 1.025); a drag to the left reads the height, which did not
        // move.
        for (const auto drag : { juce::Point<int> (10, 0), juce::Point<int> (-60, 0), juce::Point<int> (0, 5) })
        {
            ASSERT_TRUE (dragGrip (drag));
            pumpFor (150);
            EXPECT_EQ ((double) processor->getGlobalScaleFactor(), (double) (float) zoom);
        }

        EXPECT_EQ (changes.count, 0);
        processor->removeScaleFactorListener (&changes);
    }
}

TEST_F (ProductZoom, TheGripIsBrightUnderTheMouseAndShowsTheResizeCursor)
{
    auto* grip = widget ("ZoomPanel");
    ASSERT_NE (grip, nullptr);

    // The tests running at once share the display, and one that moves the
    // display's own pointer makes JUCE send this window an exit or a move
    // of its own: the synthetic move is sent again until the grip shows it
    // (a few times at most).
    const auto alphaAfterMove = [this] (bool overGrip, int expected)
    {
        int alpha = -1;

        for (int attempt = 0; attempt < 5 && alpha != expected; ++attempt)
        {
            if (! moveMouse (overGrip))
                return -1;

            alpha = gripAlpha (expected);
        }

        return alpha;
    };

    // White at 0.2 until the mouse comes, 0.8 while it is there.
    EXPECT_EQ (gripAlpha (0x33), 0x33);
    EXPECT_EQ (alphaAfterMove (true, 0xCC), 0xCC);
    EXPECT_EQ (alphaAfterMove (false, 0x33), 0x33);

    EXPECT_TRUE (pumpUntil ([grip] { return grip->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor); }))
        << "the bottom-right resize cursor";
}

} // namespace vantor::test
