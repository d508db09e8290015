// The MPE panel's notifications from other threads (the MPE data calls its
// listeners on the thread that switches the mode): they only set flags,
// which the panel applies on the message thread at its next tick.

#include "tests/ui/floating/midi/MPEPanelSupport.h"

namespace vantor::test
{

TEST (MPEPanelThreads, AModeChangeFromAnotherThreadIsAppliedOnTheMessageThread)
{
    auto p = mpeProcessor();
    MPEPanelHolder holder (*p);
    auto& panel = holder.panel();
    ASSERT_TRUE (panel.getEnableButton().getToggleState());

    std::thread other ([&] { panel.enabledStateChanged (false); });
    other.join();

    // Nothing of the panel changed on that thread.
    EXPECT_TRUE (panel.getEnableButton().getToggleState());
    EXPECT_TRUE (panel.getList().isVisible());

    EXPECT_TRUE (pumpUntil ([&] { return ! panel.getEnableButton().getToggleState(); }, 5000)) << "the button following the mode";
    EXPECT_FALSE (panel.getList().isVisible());

    // Switched back and forth on another thread while the message thread
    // runs its ticks, the panel ends with the last mode.
    std::atomic<bool> done { false };
    std::thread toggler ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            panel.enabledStateChanged (i % 2 == 0);
            panel.connectionChanged (nullptr, true);
        }

        done.store (true);
    });

    pumpUntil ([&] { return done.load(); }, 20000);
    toggler.join();
    EXPECT_TRUE (pumpUntil ([&] { return ! panel.getEnableButton().getToggleState() && ! panel.getList().isVisible(); }, 5000))
        << "the panel showing the last mode (off)";
}

} // namespace vantor::test
