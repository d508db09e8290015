// The polyphonic shape effect built and destroyed on a loading thread: its
// display timer is one of the controller's pooled interface timers, so it
// ticks only with the updater (held here while the updater is suspended)
// and is gone before the module's parts are.

#include "modules/effects/shapers/PolyshapeFX.h"

#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace vantor::test
{
namespace
{

struct CountingDisplay : public WaveformComponent::Broadcaster::Listener
{
    void waveformTableChanged (const float*, int, float) override { ++numUpdates; }
    int numUpdates = 0;
};

TEST (PolyshapeFXThreads, TheDisplayTimerBuiltOnALoadingThreadTicksWithTheInterfaceUpdater)
{
    TreeTestController mc;
    auto* updater = mc.getGlobalUIUpdater();
    updater->suspendTimer (true);

    std::unique_ptr<PolyshapeFX> effect;
    std::thread loader ([&] { effect = std::make_unique<PolyshapeFX> (&mc, "Poly", 8); });
    loader.join();

    // A timer of its own would mark the display within 50 ms.
    pumpFor (200);
    EXPECT_FALSE (effect->isWaveformChangePending()) << "the display was marked while the interface updater was held";

    CountingDisplay display;
    effect->addWaveformListener (&display);
    updater->suspendTimer (false);
    EXPECT_TRUE (pumpUntil ([&] { return display.numUpdates >= 2; }, 10000))
        << "the pooled display timer did not keep marking the display";
    effect->removeWaveformListener (&display);

    std::thread unloader ([&] { effect.reset(); });
    unloader.join();
    pumpFor (100);
}

} // namespace
} // namespace vantor::test
