// The base of the components inside nodes: its pooled timer runs only with
// a live updater, its weak reference lets go of an object that is gone (so
// a tick afterwards touches nothing), and it may outlive the updater. Shown
// over a node object (the cross-fader) and over a node of a network.

#include "nodes/control/Faders.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace nodalis;
using namespace nodalis::test;

namespace
{

using XFader = control::xfader<parameter::dynamic_list, faders::dynamic>;

// Counts its ticks and the ticks that found the object, as an editor that
// polls its object does.
template <class T>
struct PollingComponent : public NodalisExtraComponent<T>
{
    using NodalisExtraComponent<T>::NodalisExtraComponent;

    void timerCallback() override
    {
        ++ticks;

        if (auto* o = this->getObject())
        {
            ++ticksWithObject;
            lastSeen = o;
        }
    }

    int ticks = 0, ticksWithObject = 0;
    T* lastSeen = nullptr;
};

} // namespace

TEST (NodalisExtraComponent, ItsTimerRunsOnlyWithALiveUpdater)
{
    NodeTypeRegistry::Holder registry;
    XFader fader;

    {
        vantor::PooledUIUpdater updater;
        PollingComponent<XFader> c (&fader, &updater);
        EXPECT_TRUE (c.isTimerRunning());
        EXPECT_EQ (updater.getNumStartedTimers(), 1);
        EXPECT_EQ (c.getObject(), &fader);

        updater.timerCallback();
        EXPECT_EQ (c.ticks, 1);
        EXPECT_EQ (c.lastSeen, &fader);
    }

    PollingComponent<XFader> without (&fader, nullptr);
    EXPECT_FALSE (without.isTimerRunning());
    without.start();
    EXPECT_FALSE (without.isTimerRunning()) << "nothing to start without an updater";
    EXPECT_EQ (without.getObject(), &fader) << "the object is held all the same";

    // Destroying the component takes its timer off the updater.
    vantor::PooledUIUpdater updater;
    {
        PollingComponent<XFader> c (&fader, &updater);
        EXPECT_EQ (updater.getNumStartedTimers(), 1);
    }
    EXPECT_EQ (updater.getNumStartedTimers(), 0);
    updater.timerCallback();
}

TEST (NodalisExtraComponent, AGoneObjectLeavesTheReferenceEmptyAndLaterTicksFindNothing)
{
    vantor::PooledUIUpdater updater;

    {
        NodeTypeRegistry::Holder registry;
        auto fader = std::make_unique<XFader>();
        PollingComponent<XFader> c (fader.get(), &updater);
        updater.timerCallback();
        EXPECT_EQ (c.ticksWithObject, 1);

        fader = nullptr;
        EXPECT_EQ (c.getObject(), nullptr);
        updater.timerCallback();
        EXPECT_EQ (c.ticks, 2);
        EXPECT_EQ (c.ticksWithObject, 1);
    }

    // A node of a network, gone with its network.
    auto net = std::make_unique<EnvelopeNetwork> (std::initializer_list<juce::ValueTree> { node ("mul", "math.mul") }, false);
    auto* mul = (*net)["mul"];
    ASSERT_NE (mul, nullptr);
    PollingComponent<NodeBase> c (mul, &updater);
    updater.timerCallback();
    EXPECT_EQ (c.lastSeen, mul);

    net = nullptr;
    EXPECT_EQ (c.getObject(), nullptr);
    updater.timerCallback();
    EXPECT_EQ (c.ticks, 2);
    EXPECT_EQ (c.ticksWithObject, 1);
}

TEST (NodalisExtraComponent, ItMayBeDestroyedAfterTheUpdaterIsGone)
{
    NodeTypeRegistry::Holder registry;
    XFader fader;
    auto updater = std::make_unique<vantor::PooledUIUpdater>();
    auto c = std::make_unique<PollingComponent<XFader>> (&fader, updater.get());
    ASSERT_TRUE (c->isTimerRunning());

    updater = nullptr;
    EXPECT_EQ (c->getUpdater(), nullptr);
    c->stop();
    c = nullptr;

    // And after its object went as well.
    auto other = std::make_unique<XFader>();
    updater = std::make_unique<vantor::PooledUIUpdater>();
    c = std::make_unique<PollingComponent<XFader>> (other.get(), updater.get());
    updater = nullptr;
    other = nullptr;
    c = nullptr;
}
