// What reaches the engine widgets from other threads: macro connection
// changes and combo-box selections arrive later on the message thread, and
// not at all once their receiver is gone.

#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/controls/SubmenuComboBox.h"
#include "ui/controls/VaSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vantor::test
{

TEST (EngineWidgetThreads, AMacroConnectionChangedOnAnotherThreadReachesTheBadgeLater)
{
    TreeTestController mc;
    auto module = std::make_unique<TestModule> (&mc, "Module");
    mc.getRoot().getTestHandler().add (module.get(), nullptr);

    auto slider = std::make_unique<VaSlider> ("Knob");
    slider->setup (module.get(), 1, "Knob");
    auto* slot = mc.getRoot().getMacroControlData (3);

    std::thread ([&] { slot->addParameter (module.get(), 1, "Knob", { 0.0, 1.0 }, false); }).join();
    EXPECT_FALSE (slider->getNumberTag().isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return slider->getNumberTag().isVisible(); }));
    EXPECT_EQ (slider->getNumberTag().getNumber(), 4);

    // A widget deleted before the posted change arrives is not told.
    std::thread ([&] { slot->removeParameter ("Knob", module.get()); }).join();
    slider.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (slot->getNumParameters(), 0);

    mc.getRoot().getTestHandler().remove (module.get(), false);
}

TEST (EngineWidgetThreads, ASelectionOnAnotherThreadRefreshesTheSubmenuTicksLater)
{
    SubmenuComboBox box;
    const juce::StringArray texts { "Oscillators::Sine", "Oscillators::Saw", "Noise" };

    for (int i = 0; i < texts.size(); ++i)
        box.addItem (texts[i], i + 1);

    box.setSelectedId (3, juce::dontSendNotification);
    box.setUseCustomPopup (true);

    auto submenuTicked = [&box]
    {
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            if (it.getItem().subMenu != nullptr)
                return it.getItem().isTicked;

        return false;
    };

    ASSERT_FALSE (submenuTicked());

    // The selection is made under the message lock, as a component needs;
    // the tick refresh is posted and runs while the message thread pumps.
    std::atomic<bool> done { false };
    std::thread other ([&box, &done]
    {
        const juce::MessageManagerLock lock;
        box.setSelectedId (2, juce::sendNotificationSync);
        done = true;
    });

    EXPECT_TRUE (pumpUntil ([&] { return done.load() && submenuTicked(); }));
    other.join();
}

} // namespace vantor::test
