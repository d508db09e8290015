#include "tests/sampler/sound/SamplerSoundTestSupport.h"

#include <thread>

namespace vantor
{
namespace
{

using test::RecordingMapListener;
using test::SamplerSoundFixture;
using test::TestSoundOwner;

// Edits made on another thread while the message thread waits, so that
// nothing is delivered before the message thread runs again.
void onOtherThread (const std::function<void()>& f)
{
    std::thread t (f);
    t.join();
}

using SampleMapThreads = SamplerSoundFixture;

} // namespace

TEST_F (SampleMapThreads, TenChangesOfOnePropertyBecomeOneUpdateWithTheLastValue)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav") });
    RecordingMapListener listener;
    owner.map.addListener (&listener);
    auto child = owner.map.getValueTree().getChild (0);

    onOtherThread ([&]
                   {
                       for (int i = 1; i <= 10; ++i)
                           child.setProperty ("Volume", -i, nullptr);
                   });

    // The sound took each value at once; the listeners hear one update.
    EXPECT_NEAR (owner.sound (0)->getLinearGain(), std::pow (10.0f, -0.5f), 1e-6);
    const auto queued = owner.map.getNotifier().getPendingProperties();
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (queued[0].second["Volume"], juce::var (-10));

    ASSERT_TRUE (test::pumpUntil ([&] { return ! listener.properties.empty(); }, 10000));
    test::pumpUntil ([] { return false; }, 100);
    ASSERT_EQ (listener.properties.size(), 1u);
    EXPECT_EQ (listener.properties[0].id, juce::Identifier ("Volume"));
    EXPECT_EQ (listener.properties[0].value, juce::var (-10));
    owner.map.removeListener (&listener);
}

TEST_F (SampleMapThreads, AMapChangeIsDeliveredOnceAndPropertyChangesLater)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav") });
    test::pumpUntil ([] { return false; }, 100);
    RecordingMapListener listener;
    owner.map.addListener (&listener);
    auto child = owner.map.getValueTree().getChild (0);

    onOtherThread ([&]
                   {
                       child.setProperty ("Pan", 40, nullptr);
                       for (int i = 0; i < 3; ++i)
                           owner.map.getNotifier().markMapChanged (juce::sendNotificationAsync);
                   });

    ASSERT_TRUE (test::pumpUntil ([&] { return ! listener.properties.empty(); }, 10000));
    test::pumpUntil ([] { return false; }, 100);

    EXPECT_EQ (listener.mapChanges, 1);
    ASSERT_EQ (listener.properties.size(), 1u);
    EXPECT_EQ (listener.properties[0].value, juce::var (40));
    owner.map.removeListener (&listener);
}

TEST_F (SampleMapThreads, RangeEditsOnAnotherThreadEndWithTheNewestValueApplied)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav", { { "LoopEnd", 2800 } }), sampleOf ("b.wav", { { "LoopEnd", 2800 } }) });
    auto tree = owner.map.getValueTree();
    std::atomic<bool> done { false };

    // The updater applies batches on the message thread while the edits
    // keep arriving.
    std::thread editor ([&]
                        {
                            for (int i = 1; i <= 300; ++i)
                            {
                                tree.getChild (0).setProperty ("LoopStart", i, nullptr);
                                tree.getChild (1).setProperty ("LoopStart", 2 * i, nullptr);
                            }

                            done.store (true);
                        });

    const auto finished = test::pumpUntil ([&] { return done.load() && owner.map.getNotifier().getPendingBatch().empty(); }, 10000);
    editor.join();
    ASSERT_TRUE (finished);

    EXPECT_EQ (owner.sound (0)->getMicSample (0)->getLoopStart(), 300);
    EXPECT_EQ (owner.sound (1)->getMicSample (0)->getLoopStart(), 600);
}

} // namespace vantor
