// The debug logger's bar: shown while a logging run is active, flashing red
// when a flush wrote failures, its children's places and the warning-level
// box that sets the logger's level.

#include "frontend/debug/DebugLoggerComponent.h"

#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

class DebugLoggerComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { DebugLogger::getLogFolder().deleteRecursively(); }
    void TearDown() override { logger.stopLogging(); }

    // The bar painted on its own into a transparent image.
    juce::Image paintBar (DebugLoggerComponent& bar)
    {
        juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
        juce::Graphics g (image);
        bar.paint (g);
        return image;
    }

    test::TreeTestController mc;
    DebugLogger& logger = mc.getDebugLogger();
};

// Hidden without a run, shown while one runs and still after the error
// limit, hidden when it stops; a bar made during a run shows at once.
TEST_F (DebugLoggerComponentTest, ItIsVisibleWhileARunIsActive)
{
    DebugLoggerComponent bar (logger);
    EXPECT_FALSE (bar.isVisible());

    logger.startLogging();
    EXPECT_TRUE (bar.isVisible());

    for (int i = 0; i < DebugLogger::errorLimit; ++i)
        logger.checkAssertion (nullptr, 1, false, 1.0);

    logger.timerCallback();
    ASSERT_FALSE (logger.isLogging());
    EXPECT_TRUE (bar.isVisible());

    {
        DebugLoggerComponent later (logger);
        EXPECT_TRUE (later.isVisible());
    }

    logger.stopLogging();
    EXPECT_FALSE (bar.isVisible());

    // A bar that is gone hears nothing (the logger keeps no dangling
    // listener).
    {
        DebugLoggerComponent gone (logger);
    }

    logger.startLogging();
    EXPECT_TRUE (bar.isVisible());
}

// A flush with failures paints the bar red for 100 ms; one without leaves
// it black. Both at alpha 0xcc, with the 2-pixel line along the top.
TEST_F (DebugLoggerComponentTest, WrittenFailuresFlashItRed)
{
    DebugLoggerComponent bar (logger);
    bar.setSize (600, 80);
    logger.startLogging();

    const auto background = [&]
    {
        // Left of the texts and below the top line.
        return paintBar (bar).getPixelAt (5, 70);
    };

    const auto black = background();
    EXPECT_EQ (black.getAlpha(), 0xcc);
    EXPECT_EQ (black.getRed(), 0);

    logger.logMessage ("Only a text");
    logger.timerCallback();
    EXPECT_FALSE (bar.isShowingError());

    logger.checkAssertion (nullptr, 1, false, 1.0);
    logger.timerCallback();
    ASSERT_TRUE (bar.isShowingError());

    const auto red = background();
    EXPECT_EQ (red.getAlpha(), 0xcc);
    EXPECT_GE (red.getRed(), 0xf0);
    EXPECT_EQ (red.getGreen(), 0);

    // The top line is lighter than the background beneath it.
    const auto line = paintBar (bar).getPixelAt (5, 1);
    EXPECT_GT (line.getGreen(), 0);
    EXPECT_GT (line.getAlpha(), 0xcc);

    EXPECT_TRUE (test::pumpUntil ([&] { return ! bar.isShowingError(); }, 2000));
    EXPECT_EQ (background().getRed(), 0);
}

// The children's places follow the width; the box starts at "High" and its
// items set the levels 0, 1 and 2.
TEST_F (DebugLoggerComponentTest, TheWarningLevelBoxSetsTheLevel)
{
    DebugLoggerComponent bar (logger);
    bar.setSize (800, 60);

    EXPECT_EQ (bar.getShowFolderButton().getBounds(), juce::Rectangle<int> (680, 5, 100, 20));
    EXPECT_EQ (bar.getStopButton().getBounds(), juce::Rectangle<int> (680, 35, 100, 20));
    EXPECT_EQ (bar.getWarningLevelSelector().getBounds(), juce::Rectangle<int> (520, 25, 140, 30));
    EXPECT_EQ (bar.getShowFolderButton().getButtonText(), "Open log folder");
    EXPECT_EQ (bar.getStopButton().getButtonText(), "Stop & show file");

    auto& box = bar.getWarningLevelSelector();
    EXPECT_EQ (box.getName(), "Warning Level");
    EXPECT_EQ (box.getText(), "High");
    EXPECT_EQ (logger.getWarningLevel(), 2);

    const std::pair<int, int> levels[] = { { 1, 0 }, { 2, 1 }, { 3, 2 } };

    for (const auto& [id, level] : levels)
    {
        box.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (logger.getWarningLevel(), level) << id;
    }

    logger.startLogging();
    EXPECT_TRUE (logger.getCurrentLogFile().existsAsFile());
    logger.timerCallback();
    EXPECT_TRUE (logger.getCurrentLogFile().loadFileAsString().contains ("New Warning level selected: 0(CI: `0`)  "));

    // A bar narrower than its texts still paints.
    bar.setSize (100, 20);
    const auto image = paintBar (bar);
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0xcc);
}

} // namespace
} // namespace vantor
