/*
 * Runs a data slot from two threads at once and checks what its target and its tree show. In the
 * first test a second thread copies the target's view under the read lock while the test thread
 * keeps rewriting the slot's index, and a copy must equal one of three views taken beforehand. In
 * the second a script thread edits table points, which reaches the target on that thread, while
 * the tree property changes only once the test thread pumps its messages. Both tests join their
 * thread before they judge its results.
 */
#include "nodes/graph/DynamicData.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;
using DataType = ostrin::ExternalData::DataType;

namespace
{

namespace did = nodalis::data::ids;

// Serves slider packs only, as raw pointers, and keeps them alive through the reference-counted
// array. An index outside the array, such as -1, gives a null pointer.
struct PackHolder : public ostrin::ExternalDataHolderWithForcedUpdate
{
    int getNumDataObjects (DataType t) const override { return t == DataType::SliderPack ? packs.size() : 0; }
    vantor::Table* getTable (int) override { return nullptr; }
    vantor::SliderPackData* getSliderPack (int index) override { return packs[index].get(); }
    vantor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    vantor::FilterDataObject* getFilterData (int) override { return nullptr; }
    vantor::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }
    bool removeDataObject (DataType, int) override { return true; }

    juce::ReferenceCountedArray<vantor::SliderPackData> packs;
};

bool sameView (const ostrin::ExternalData& a, const ostrin::ExternalData& b)
{
    return a.dataType == b.dataType && a.obj == b.obj && a.data == b.data && a.numSamples == b.numSamples
           && a.numChannels == b.numChannels;
}

} // namespace

TEST (DynamicDataThreads, TheAudioThreadSeesTheOldOrTheNewViewWhileTheMessageThreadRebinds)
{
    PackHolder holder;

    for (int size : { 8, 24 })
    {
        auto* p = holder.packs.add (new vantor::SliderPackData());
        p->setNumSliders (size);
    }

    TestNetwork net (TestNetwork::withNodes ({ node ("n1", "test.node") }), false, nullptr, {}, nullptr, &holder);
    data::base target;
    data::dynamic::sliderpack slot (target, 0);
    slot.initialise (net["n1"]);

    // Index k binds views[k + 1]: -1 is the slot's own data, 0 the pack with 8 sliders, 1 the one
    // with 24. The different sizes make a mixture of two views, such as one pack's pointer with
    // the other's length, match none of them.
    const ostrin::ExternalData views[] = { ostrin::ExternalData (slot.getInternalData()),
                                           ostrin::ExternalData (holder.packs[0].get()),
                                           ostrin::ExternalData (holder.packs[1].get()) };

    std::atomic<bool> running { true };
    std::atomic<int> reads { 0 }, torn { 0 };

    std::thread audio ([&]
    {
        while (running.load())
        {
            const data::base::ScopedViewRead sl (target);

            if (! sl.holdsLock())
                continue;

            const auto v = target.externalData;
            const bool known = sameView (v, views[0]) || sameView (v, views[1]) || sameView (v, views[2]);
            torn.fetch_add (known ? 0 : 1);
            reads.fetch_add (1);
        }
    });

    auto tree = slot.getSlotTree();

    // The index runs through -1, 0, 1, so neighbouring writes differ and each one is a real
    // property change; a ValueTree does not notify its listeners of an equal value.
    for (int i = 0; i < 3000; ++i)
        tree.setProperty (did::Index, (i % 3) - 1, nullptr);

    // The reader must have read at least once (it may start late when the
    // machine is loaded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (reads.load() == 0 && std::chrono::steady_clock::now() < deadline)
    {
        tree.setProperty (did::Index, (int) tree.getProperty (did::Index) == 0 ? 1 : 0, nullptr);
        std::this_thread::yield();
    }

    // No ASSERT may leave the test before this join: destroying a std::thread that is still
    // joinable ends the process.
    running = false;
    audio.join();

    // Without a single read the count of torn views would be 0 as well and prove nothing.
    EXPECT_GT (reads.load(), 0) << "the audio thread never read the view";
    EXPECT_EQ (torn.load(), 0);
}

TEST (DynamicDataThreads, AScriptThreadSettingTablePointsLeavesTheTreeWriteToTheMessageThread)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n1", "test.node") }));

    struct RecordingTarget : public data::base
    {
        // Passes the view on unchanged and then notes the calling thread, so the test can tell who
        // sent the latest one.
        void setExternalData (const ostrin::ExternalData& d, int index) override
        {
            data::base::setExternalData (d, index);
            lastThread.store (std::this_thread::get_id());
        }

        std::atomic<std::thread::id> lastThread;
    } target;

    data::dynamic::table slot (target, 0);
    slot.initialise (net["n1"]);
    auto tree = slot.getSlotTree();
    const auto stored = tree.getProperty (did::EmbeddedData);

    std::atomic<bool> treeUntouched { false };
    std::thread::id scriptId;
    juce::String probed;

    std::thread script ([&]
    {
        scriptId = std::this_thread::get_id();
        slot.getInternalObject().setTablePoint (1, 1.0f, 0.25f, 0.5f);

        // Runs on the message thread between the two posted writes, when
        // the table already holds its second edit: the first write must
        // store its text and leave the table as it is.
        juce::MessageManager::callAsync ([&] { probed = slot.getInternalData()->toBase64String(); });

        slot.getInternalObject().setTablePoint (0, 0.0f, 0.75f, 0.5f);
    });
    // After the join scriptId can be read, and nothing has pumped messages yet, so the tree must
    // still hold the value in stored.
    script.join();

    // The view was re-sent on the script thread; the tree is written once
    // the message thread runs the posted call.
    EXPECT_EQ (target.lastThread.load(), scriptId);
    treeUntouched = tree.getProperty (did::EmbeddedData) == stored;
    EXPECT_TRUE (treeUntouched.load());

    const auto expected = slot.getInternalData()->toBase64String();
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return tree.getProperty (did::EmbeddedData).toString() == expected; }))
        << "the message thread never wrote \"EmbeddedData\"";
    EXPECT_EQ (probed, expected) << "a posted write loaded an older text back into the table";
    EXPECT_EQ (slot.getInternalData()->toBase64String(), expected);
}
