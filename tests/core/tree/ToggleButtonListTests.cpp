#include "core/tree/ToggleButtonList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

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

    EXPECT_EQ (list.getHeight(), 112);
    EXPECT_EQ (list.getWidth(), 250);
    ASSERT_EQ (list.getNumButtons(), 4);
    EXPECT_EQ (list.getButton (2)->getBounds(), juce::Rectangle<int> (0, 56, 250, 26));
    EXPECT_EQ (list.getButton (0)->findColour (juce::ToggleButton::textColourId), juce::Colours::white);

    list.getButton (1)->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.clicks.size() == 1; }));
    EXPECT_EQ (recorder.clicks[0], std::make_pair (1, true));

    // setValue tells nobody; indexes outside the list are ignored.
    list.setValue (3, true);
    list.setValue (7, true);
    test::pumpFor (20);
    EXPECT_TRUE (list.getButton (3)->getToggleState());
    EXPECT_EQ (recorder.clicks.size(), 1);

    list.setSize (300, list.getHeight());
    list.rebuildList ({ "Host", "Keyboard" });
    EXPECT_EQ (list.getHeight(), 56);
    EXPECT_EQ (list.getButton (1)->getBounds(), juce::Rectangle<int> (0, 28, 300, 26));

    list.startTimer (1);
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.checks > 0; }));
}

} // namespace
} // namespace vantor
