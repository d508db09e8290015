/*
 * Checks a column of toggle buttons through its layout, its click reports and its drawn text. A
 * recorder receives the list's callbacks. Clicks and timer ticks arrive through the message loop,
 * so the tests pump it until the recorder has what they wait for.
 */
#include "core/tree/ToggleButtonList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Tests declare it before the list, so it outlives the list that calls it.
struct ToggleRecorder : public ToggleButtonList::Listener
{
    void toggleButtonWasClicked (ToggleButtonList*, int index, bool value) override { clicks.add ({ index, value }); }
    void periodicCheckCallback (ToggleButtonList*) override { ++checks; }

    juce::Array<std::pair<int, bool>> clicks;
    int checks = 0;
};

TEST (ToggleButtonList, StacksOneButtonPerNameAndReportsClicks)
{
    ToggleRecorder recorder;
    ToggleButtonList list ({ "Channel 1", "Channel 2", "Channel 3", "Channel 4" }, &recorder);

    // Each row takes 28 pixels, a button of 26 and a gap of 2: four rows make 112, and button 2
    // starts at 56.
    EXPECT_EQ (list.getHeight(), 112);
    EXPECT_EQ (list.getWidth(), 250);
    ASSERT_EQ (list.getNumButtons(), 4);
    EXPECT_EQ (list.getButton (2)->getBounds(), juce::Rectangle<int> (0, 56, 250, 26));
    EXPECT_EQ (list.getButton (0)->findColour (juce::ToggleButton::textColourId), juce::Colours::white);

    // triggerClick only posts the click, so nothing is recorded until messages are pumped.
    list.getButton (1)->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.clicks.size() == 1; }));
    EXPECT_EQ (recorder.clicks[0], std::make_pair (1, true));

    // setValue tells nobody; indexes outside the list are ignored.
    list.setValue (3, true);
    list.setValue (7, true);
    // Gives a wrongly sent report time to arrive before the count is checked.
    test::pumpFor (20);
    EXPECT_TRUE (list.getButton (3)->getToggleState());
    EXPECT_EQ (recorder.clicks.size(), 1);

    // The rebuild must keep the new width of 300 and adapt only the height, 2 x 28 = 56.
    list.setSize (300, list.getHeight());
    list.rebuildList ({ "Host", "Keyboard" });
    EXPECT_EQ (list.getHeight(), 56);
    EXPECT_EQ (list.getButton (1)->getBounds(), juce::Rectangle<int> (0, 28, 300, 26));

    list.startTimer (1);
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.checks > 0; }));
}

TEST (ToggleButtonList, RebuildingMakesNewButtonsThatStartOff)
{
    ToggleRecorder recorder;

    struct Case
    {
        juce::StringArray names;
        int height;
    };

    for (const auto& c : { Case { {}, 0 }, Case { { "A", "B", "C" }, 84 } })
    {
        ToggleButtonList list (c.names, &recorder);
        EXPECT_EQ (list.getNumButtons(), c.names.size());
        EXPECT_EQ (list.getHeight(), c.height);
        EXPECT_EQ (list.getNumChildComponents(), c.names.size());
    }

    ToggleButtonList list ({ "A", "B", "C" }, &recorder);
    // A SafePointer turns null when its component is deleted, which shows that the old buttons are
    // gone and not reused.
    juce::Component::SafePointer<juce::ToggleButton> old (list.getButton (1));

    // All are switched on first, so that finding them off later proves the state was not carried
    // over.
    for (int i = 0; i < 3; ++i)
        list.setValue (i, true);

    list.rebuildList ({ "A", "B", "C" });
    EXPECT_EQ (old.getComponent(), nullptr);
    ASSERT_EQ (list.getNumButtons(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (list.getButton (i)->getToggleState()) << i;

    // A click on a new button reports its own index, once.
    list.getButton (2)->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.clicks.size() == 1; }));
    EXPECT_EQ (recorder.clicks[0], std::make_pair (2, true));
}

TEST (ToggleButtonList, TheColourAndFontSetterColoursEveryButtonsText)
{
    ToggleRecorder recorder;
    ToggleButtonList list ({ "Channel 1", "Channel 2" }, &recorder);
    list.setColourAndFont (0xffff0000, juce::Font (20.0f));

    for (int i = 0; i < list.getNumButtons(); ++i)
        EXPECT_EQ (list.getButton (i)->findColour (juce::ToggleButton::textColourId), juce::Colour (0xffff0000));

    // The text is drawn in that colour: red pixels, none white.
    const auto image = list.createComponentSnapshot ({ 0, 0, 250, 26 });
    int red = 0, white = 0;

    // Scans the first row only, starting at x = 24 to pass over the box at the left and judge the
    // text. The thresholds leave out the blended pixels at the letters' edges.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 24; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            red += (c.getRed() > 200 && c.getGreen() < 60 && c.getAlpha() > 200) ? 1 : 0;
            white += (c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200 && c.getAlpha() > 200) ? 1 : 0;
        }

    EXPECT_GT (red, 20);
    EXPECT_EQ (white, 0);
}

} // namespace
} // namespace vantor
