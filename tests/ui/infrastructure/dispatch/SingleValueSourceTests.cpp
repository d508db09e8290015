// The dispatch source of one value: its listeners hear (index, value) on
// the queue they chose, asynchronous ones once per delivery with the latest
// value, and an initial call when asked.

#include "ui/infrastructure/dispatch/SingleValueSource.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantor::dispatch
{
namespace
{

struct ValueFixture : public ::testing::Test
{
    ValueFixture() { updater.suspendTimer (true); }

    struct Heard
    {
        explicit Heard (RootObject& root) : listener (root, nullptr, [this] (int i, float v) { values.push_back ({ i, v }); }) {}

        std::vector<std::pair<int, float>> values;
        SingleValueSource<float>::Listener listener;
    };

    PooledUIUpdater updater;
    RootObject root { &updater };
    SourceManager manager { root, HashedId ("automation") };
    SingleValueSource<float> source { manager, nullptr, HashedId ("Level"), 3, juce::StringArray ({ "value", "other" }), 0.5f };
};

using SingleValueSources = ValueFixture;

TEST_F (SingleValueSources, ListenersHearTheIndexAndTheValueOnTheirQueue)
{
    EXPECT_EQ (source.getIndex(), 3);
    EXPECT_EQ (source.getValue(), 0.5f);
    EXPECT_EQ (source.getSlotIndex ("other"), 1);
    EXPECT_EQ (source.getSlotIndex ("none"), -1);
    EXPECT_EQ (source.getSender().getNumSlots(), 2);

    Heard sync (root), async (root), high (root), initial (root);
    EXPECT_TRUE (source.addValueListener (&sync.listener, false, sendNotificationSync));
    EXPECT_TRUE (source.addValueListener (&async.listener, false, sendNotificationAsync));
    EXPECT_TRUE (source.addValueListener (&high.listener, false, sendNotificationAsyncHiPriority));
    EXPECT_TRUE (source.addValueListener (&initial.listener, true, sendNotification));

    // The initial call, at once.
    EXPECT_EQ (initial.values, (std::vector<std::pair<int, float>> { { 3, 0.5f } }));
    EXPECT_TRUE (sync.values.empty());

    source.setValue (0.25f);
    EXPECT_TRUE (source.sendSlotChange (0, sendNotificationSync));
    EXPECT_EQ (sync.values, (std::vector<std::pair<int, float>> { { 3, 0.25f } }));
    EXPECT_TRUE (async.values.empty());

    // Two more changes: one delivery with the latest value for each
    // asynchronous queue.
    source.setValue (0.75f);
    source.sendSlotChange (1, sendNotificationAsync);
    source.setValue (1.0f);
    source.sendSlotChange (0, sendNotificationAsync);
    EXPECT_EQ (sync.values.size(), 1u);

    manager.timerCallback();

    EXPECT_EQ (async.values, (std::vector<std::pair<int, float>> { { 3, 1.0f } }));
    EXPECT_EQ (high.values, (std::vector<std::pair<int, float>> { { 3, 1.0f } }));
    EXPECT_EQ (initial.values.back(), std::make_pair (3, 1.0f));
    EXPECT_EQ (sync.values.back(), std::make_pair (3, 1.0f)) << "the synchronous backlog of the asynchronous changes";

    // Nothing for no notification or a slot the source does not have;
    // nothing after the listener left.
    EXPECT_FALSE (source.sendSlotChange (0, dontSendNotification));
    EXPECT_FALSE (source.sendSlotChange (2, sendNotificationSync));
    EXPECT_FALSE (source.addValueListener (nullptr, true, sendNotificationSync));

    sync.listener.removeFromSource (source, sendNotificationSync);
    source.sendSlotChange (0, sendNotificationSync);
    EXPECT_EQ (sync.values.size(), 2u);
}

} // namespace
} // namespace vantor::dispatch
