// The link between filter nodes and the filter objects that curve displays
// read: binding, rebinding, positions, the sample rate and dead sources.

#include "nodes/filters/FilterNode.h"
#include "ui/data/Table.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace nodalis
{
namespace
{

using namespace vantor;
using Node = filters::MonoFilterNode<StaticBiquadSubType>;
using EventType = ComplexDataUIUpdaterBase::EventType;

ostrin::ExternalData viewOf (ComplexDataUIBase* obj) { return ostrin::ExternalData (obj); }

// A filter object that counts the events its updater delivers.
struct CountedObject
{
    CountedObject()
    {
        object->setGlobalUIUpdater (&pooled);
        object->getUpdater().addEventListener (&counter);
    }

    ~CountedObject() { object->getUpdater().removeEventListener (&counter); }

    struct Counter : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (EventType t, juce::var v) override
        {
            if (t == EventType::DisplayIndex)
            {
                ++events;
                lastValue = (float) v;
            }
        }

        int events = 0;
        float lastValue = -1.0f;
    };

    // Delivers what is pending; the number of events delivered.
    int deliver()
    {
        const int before = counter.events;
        pooled.timerCallback();
        return counter.events - before;
    }

    PooledUIUpdater pooled;
    FilterDataObject::Ptr object { new FilterDataObject() };
    Counter counter;
};

TEST (FilterDataLink, BindingListsTheNodeOnceAndRebindingMovesIt)
{
    CountedObject a, b;
    auto node = std::make_unique<Node>();

    // Bound to nothing: changes post nothing anywhere.
    node->setFrequency (500.0);
    EXPECT_FALSE (node->notifyCurveChanged());

    node->setExternalData (viewOf (a.object.get()), 0);
    node->setExternalData (viewOf (a.object.get()), 0);
    EXPECT_EQ (a.object->getNumCoefficients(), 1);
    EXPECT_EQ (a.object->indexOf (node.get()), 0);
    EXPECT_EQ (a.object->getUpdater().getNumEventListeners(), 3); // itself, the counter, the node

    // The refresh asks the node for voice 0's curve.
    a.deliver();
    EXPECT_FALSE (a.object->getCoefficients (0).isEmpty());

    node->setExternalData (viewOf (b.object.get()), 0);
    EXPECT_EQ (a.object->getNumCoefficients(), 0);
    EXPECT_EQ (a.object->getUpdater().getNumEventListeners(), 2);
    EXPECT_EQ (b.object->indexOf (node.get()), 0);
    EXPECT_EQ (node->getBoundFilterData(), b.object.get());

    // A view of another kind registers nothing and leaves b.
    SampleLookupTable::Ptr table = new SampleLookupTable();
    node->setExternalData (viewOf (table.get()), 0);
    EXPECT_EQ (b.object->getNumCoefficients(), 0);
    EXPECT_EQ (node->getBoundFilterData(), nullptr);
    EXPECT_EQ (node->externalData.obj, table.get());
    EXPECT_FALSE (node->notifyCurveChanged());
}

TEST (FilterDataLink, ASourceNotifiesWithItsCurrentPosition)
{
    CountedObject o;
    auto first = std::make_unique<Node>();
    auto second = std::make_unique<Node>();
    first->setExternalData (viewOf (o.object.get()), 0);
    second->setExternalData (viewOf (o.object.get()), 0);
    o.deliver();

    second->setQ (2.0);
    EXPECT_EQ (o.deliver(), 1);
    EXPECT_EQ (o.counter.lastValue, 1.0f);

    // The first leaves: the second moves to position 0 and says so.
    first->setExternalData ({}, 0);
    second->setFrequency (3000.0);
    EXPECT_EQ (o.deliver(), 1);
    EXPECT_EQ (o.counter.lastValue, 0.0f);

    // Every parameter but Smoothing notifies.
    struct Case { int parameter; bool notifies; };
    const Case cases[] = { { Node::Frequency, true }, { Node::Q, true }, { Node::Gain, true },
                           { Node::Smoothing, false }, { Node::Mode, true }, { Node::Enabled, true } };
    ParameterDataList parameters;
    second->createParameters (parameters);

    for (const auto& c : cases)
    {
        parameters.getReference (c.parameter).callback.call (0.5);
        EXPECT_EQ (o.deliver(), c.notifies ? 1 : 0) << parameters.getReference (c.parameter).getId();
    }
}

TEST (FilterDataLink, TheSampleRateReachesTheObjectOncePerNewRate)
{
    CountedObject o;
    auto node = std::make_unique<Node>();

    // Bound before the first prepare: the object's rate stays unknown.
    node->setExternalData (viewOf (o.object.get()), 0);
    EXPECT_EQ (o.object->getSampleRate(), -1.0);
    o.deliver();

    PrepareSpecs specs;
    specs.sampleRate = 48000.0;
    specs.blockSize = 512;
    specs.numChannels = 2;
    node->prepare (specs);
    EXPECT_EQ (o.object->getSampleRate(), 48000.0);
    EXPECT_EQ (o.deliver(), 1);

    node->prepare (specs);
    EXPECT_EQ (o.deliver(), 0);

    specs.sampleRate = 96000.0;
    node->prepare (specs);
    EXPECT_EQ (o.deliver(), 1);
    EXPECT_EQ (o.counter.lastValue, 96000.0f);

    // Rebound after preparing: the new object has the rate at once.
    CountedObject other;
    node->setExternalData (viewOf (other.object.get()), 0);
    EXPECT_EQ (other.object->getSampleRate(), 96000.0);
}

TEST (FilterDataLink, ADestroyedSourceIsSkippedByTheRefresh)
{
    CountedObject o;
    auto gone = std::make_unique<Node>();
    auto alive = std::make_unique<Node>();
    gone->setExternalData (viewOf (o.object.get()), 0);
    alive->setExternalData (viewOf (o.object.get()), 0);
    o.deliver();

    const auto kept = o.object->getCoefficients (0);
    ASSERT_FALSE (kept.isEmpty());

    gone.reset();
    alive->setEnabled (0.0);
    EXPECT_EQ (o.deliver(), 1);

    // The dead entry keeps its last record; the live one reports "off".
    EXPECT_EQ (o.object->getNumCoefficients(), 2);
    EXPECT_EQ (std::memcmp (o.object->getCoefficients (0).coefficients, kept.coefficients, sizeof (kept.coefficients)), 0);
    EXPECT_TRUE (o.object->getCoefficients (1).isEmpty());
}

TEST (FilterDataLink, NotificationsSkipWhileTheListIsBeingChanged)
{
    CountedObject o;
    auto node = std::make_unique<Node>();
    node->setExternalData (viewOf (o.object.get()), 0);
    o.deliver();

    // The writer's own thread walks; no other reader could have entered.
    {
        const SpinReadWriteLock::ScopedWrite sl (o.object->getDataLock());
        EXPECT_TRUE (node->notifyCurveChanged());
    }

    EXPECT_EQ (o.deliver(), 1);

    // Another thread holds the write side: the notification skips.
    std::atomic<bool> holding { false }, release { false };
    std::thread writer ([&]
    {
        const SpinReadWriteLock::ScopedWrite sl (o.object->getDataLock());
        holding = true;

        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (! release && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! holding && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    ASSERT_TRUE (holding.load()) << "the writer thread never took the lock";
    EXPECT_FALSE (node->notifyCurveChanged());
    release = true;
    writer.join();
    EXPECT_EQ (o.deliver(), 0);

    // A disabled lock is walked.
    o.object->getDataLock().setEnabled (false);
    EXPECT_TRUE (node->notifyCurveChanged());
    o.object->getDataLock().setEnabled (true);
}

} // namespace
} // namespace nodalis
