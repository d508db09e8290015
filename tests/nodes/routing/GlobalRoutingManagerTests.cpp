// The routing manager without OSC: the controller's one manager, cables and
// their targets, slot lists and their broadcasts, the run-time source of a
// cable, the event-data table, signal slots and the OSC settings record.

#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace nodalis::routing
{
namespace
{

using test::asCable;
using test::asSignal;
using test::RecordingTarget;
using test::SilentNode;
using SlotType = GlobalRoutingManager::SlotType;

// Records every id-list broadcast.
struct ListLog
{
    std::vector<std::pair<SlotType, juce::StringArray>> entries;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ListLog)
};

struct RoutingManager : public ::testing::Test
{
    vantor::test::TestMainController mc;
    GlobalRoutingManager::Ptr manager { GlobalRoutingManager::getOrCreate (&mc) };
};

TEST_F (RoutingManager, OneManagerPerController)
{
    EXPECT_EQ (GlobalRoutingManager::getOrCreate (&mc).get(), manager.get());
    EXPECT_EQ (mc.getSecondObject(), manager.get());

    vantor::test::TestMainController other;
    EXPECT_NE (GlobalRoutingManager::getOrCreate (&other).get(), manager.get());
}

TEST_F (RoutingManager, CableValuesAreClampedAndReachEveryTargetButTheSenderInOrder)
{
    auto& cable = asCable (manager->getOrCreateSlot ("c", SlotType::Cable));
    juce::StringArray order;
    RecordingTarget a ("a", &order), b ("b", &order), c ("c", &order);

    cable.registerTarget (&a);
    cable.registerTarget (&b);
    cable.registerTarget (&c);
    order.clear();

    struct Case { double in, stored; };

    for (auto [in, stored] : { Case { -0.5, 0.0 }, Case { 2.0, 1.0 }, Case { 0.25, 0.25 }, Case { std::nan (""), 0.0 } })
    {
        a.values.clear();
        b.values.clear();
        c.values.clear();
        order.clear();

        cable.setValue (&b, in);

        EXPECT_EQ (cable.getValue(), stored) << in;
        EXPECT_EQ (a.values, std::vector<double> { stored }) << in;
        EXPECT_TRUE (b.values.empty()) << "the sender hears nothing back";
        EXPECT_EQ (c.values, std::vector<double> { stored }) << in;
        EXPECT_EQ (order, juce::StringArray ({ "a", "c" }));
    }

    cable.unregisterTarget (&a);
    cable.unregisterTarget (&b);
    cable.unregisterTarget (&c);
    EXPECT_FALSE (cable.isConnected());
}

TEST_F (RoutingManager, ADoubleRegistrationIsListedOnceAndCalledTwiceAndDeadTargetsAreSkipped)
{
    auto& cable = asCable (manager->getOrCreateSlot ("c", SlotType::Cable));
    cable.setValue (nullptr, 0.5);

    RecordingTarget a ("a");
    cable.registerTarget (&a);
    cable.registerTarget (&a);

    EXPECT_EQ (cable.getNumTargets(), 1);
    EXPECT_EQ (a.values, (std::vector<double> { 0.5, 0.5 }));
    EXPECT_TRUE (cable.hasTarget (&a));

    {
        RecordingTarget gone ("gone");
        cable.registerTarget (&gone);
    }

    EXPECT_EQ (cable.getNumTargets(), 2);
    cable.setValue (nullptr, 0.75); // the dead entry is skipped
    EXPECT_EQ (a.values.back(), 0.75);

    auto list = cable.getTargetList();
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[1].get(), nullptr);

    EXPECT_FALSE (cable.cleanup()) << "a is still there";
    EXPECT_EQ (cable.getNumTargets(), 1);

    cable.unregisterTarget (&a);
    EXPECT_TRUE (cable.cleanup());
}

TEST_F (RoutingManager, SlotsAreMadeOncePerKindAndBroadcastTheirIdLists)
{
    ListLog log;
    manager->listUpdater.addListener (log, [] (ListLog& l, SlotType t, juce::StringArray ids) { l.entries.push_back ({ t, ids }); }, false);

    EXPECT_TRUE (manager->getIdList (SlotType::Cable).isEmpty());

    auto first = manager->getOrCreateSlot ("a", SlotType::Cable);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! log.entries.empty(); }));
    auto second = manager->getOrCreateSlot ("a", SlotType::Cable);
    vantor::test::pumpFor (60);

    EXPECT_EQ (first.get(), second.get());
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].first, SlotType::Cable);
    EXPECT_EQ (log.entries[0].second, juce::StringArray ({ "a" }));

    auto signal = manager->getOrCreateSlot ("a", SlotType::Signal);
    EXPECT_NE (signal.get(), first.get());
    EXPECT_EQ (signal->type, SlotType::Signal);
    EXPECT_EQ (manager->getOrCreateSlot ("A", SlotType::Cable)->id, "A") << "ids are case-sensitive";
    EXPECT_EQ (manager->getIdList (SlotType::Cable), juce::StringArray ({ "a", "A" }));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return log.entries.back().second.size() == 2; }));

    // Clean-up broadcasts once, and only when it removed something.
    RecordingTarget t ("t");
    asCable (first).registerTarget (&t);
    log.entries.clear();

    manager->removeUnconnectedSlots (SlotType::Cable);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! log.entries.empty(); }));
    vantor::test::pumpFor (60);
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].second, juce::StringArray ({ "a" }));

    log.entries.clear();
    manager->removeUnconnectedSlots (SlotType::Cable);
    vantor::test::pumpFor (100);
    EXPECT_TRUE (log.entries.empty());

    asCable (first).unregisterTarget (&t);
}

TEST_F (RoutingManager, ACablesRuntimeSourcePassesValuesToExternalTargets)
{
    auto& cable = asCable (manager->getOrCreateSlot ("ab", SlotType::Cable));

    EXPECT_EQ (cable.getRuntimeHash(), 31 * 'a' + 'b');
    EXPECT_EQ (cable.getType(), 2);

    struct External : public vantor::runtime_target::target_base
    {
        void onValue (double v) override { values.push_back (v); }
        std::vector<double> values;
    } external;

    cable.setValue (nullptr, 0.25);
    auto connection = cable.createConnection();
    EXPECT_TRUE (connection.connect (&external));
    EXPECT_FALSE (connection.connect (&external));
    EXPECT_EQ (cable.getOrCreateRuntimeTarget()->getTargetId(), "RuntimeTargets (1)");

    connection.sendValue (3.0);
    EXPECT_EQ (cable.getValue(), 1.0);
    EXPECT_EQ (external.values, std::vector<double> { 1.0 });

    EXPECT_TRUE (connection.disconnect (&external));
    EXPECT_FALSE (connection.disconnect (&external));
    EXPECT_EQ (cable.getOrCreateRuntimeTarget()->getTargetId(), "RuntimeTargets (0)");

    // The record forwards the source's hash and type; cleared, it has none.
    EXPECT_EQ (connection.getRuntimeHash(), cable.getRuntimeHash());
    EXPECT_EQ (connection.getType(), 2);
    EXPECT_EQ (connection.clear(), 0);
    EXPECT_EQ (connection.getRuntimeHash(), -1);
    EXPECT_EQ (connection.getType(), 0);
    EXPECT_FALSE (connection.connect (&external));
    connection.sendValue (0.5);
    EXPECT_EQ (cable.getValue(), 1.0);

    // A record made without a source reads the same.
    const vantor::runtime_target::connection none;
    EXPECT_EQ (none.getRuntimeHash(), -1);
    EXPECT_EQ (none.getType(), 0);
}

TEST_F (RoutingManager, EventDataIsAddressedByMasksAndReadOnlyForItsEvent)
{
    auto& data = manager->eventData;
    data.write (5, 3, 0.5, juce::dontSendNotification);

    EXPECT_EQ (data.read (5, 3), 0.5);
    EXPECT_FALSE (data.read (1029, 3).has_value()) << "the same entry, another event";
    EXPECT_FALSE (data.read (5, 4).has_value());
    EXPECT_FALSE (data.read (0, 3).has_value());

    data.write (7, 17, 0.25, juce::dontSendNotification);
    EXPECT_EQ (data.read (7, 1), 0.25) << "slot 17 is slot 1";

    data.write (9, -1, 0.125, juce::dontSendNotification);
    EXPECT_EQ (data.read (9, 15), 0.125) << "slot -1 is slot 15";

    EXPECT_EQ (GlobalRoutingManager::EventData::getIndex (1029, 3), 5 * 16 + 3);

    // Writing 1029 takes the entry from 5.
    data.write (1029, 3, 0.75, juce::dontSendNotification);
    EXPECT_FALSE (data.read (5, 3).has_value());
    EXPECT_EQ (data.read (1029, 3), 0.75);

    auto [e, s, v] = data.broadcaster.getLastValue();
    EXPECT_EQ (e, 1029);
    EXPECT_EQ (s, 3);
    EXPECT_EQ (v, 0.75);
}

//==============================================================================
struct SignalSlot : public RoutingManager
{
    static PrepareSpecs specs (double rate, int block, int channels) { return { rate, block, channels, nullptr }; }

    GlobalRoutingManager::Signal& signal = asSignal (manager->getOrCreateSlot ("s", SlotType::Signal));
    SilentNode sender { "sender" }, receiver { "receiver" };
};

TEST_F (SignalSlot, SendersAndReceiversAreCheckedWithTheNodeErrorTexts)
{
    EXPECT_EQ (signal.addReceiver (&receiver, specs (48000, 512, 2)).getErrorMessage(), "Unconnected");
    EXPECT_TRUE (signal.setSendNode (&sender, specs (48000, 512, 2)).wasOk());

    {
        SilentNode second ("second");
        EXPECT_EQ (signal.setSendNode (&second, specs (48000, 512, 2)).getErrorMessage(), "Slot already has a send node");
    }

    struct Case { PrepareSpecs reader; const char* text; };

    for (const auto& c : { Case { specs (44100, 512, 2), "**Samplerate mismatch**:  \n`44100` (expected: `48000`)" },
                           Case { specs (44100, 512, 1), "**Channel amount mismatch**:  \n`1` (expected: `2`)" },
                           Case { specs (44100, 1024, 1), "**Blocksize mismatch**:  \n`1024` (expected: `512`)" },
                           Case { specs (48000, 256, 2), "" } })
        EXPECT_EQ (signal.addReceiver (&receiver, c.reader).getErrorMessage(), c.text);

    EXPECT_EQ (signal.getNumReceivers(), 1) << "a receiver is listed once";
    EXPECT_TRUE (signal.isConnected());

    signal.removeReceiver (&receiver);
    EXPECT_FALSE (signal.isConnected());
    EXPECT_FALSE (signal.cleanup()) << "the sender is alive";
}

TEST_F (SignalSlot, TheBufferNeverShrinksAndEveryChannelCountUpToSixteenHasViews)
{
    ASSERT_TRUE (signal.setSendNode (&sender, specs (48000, 512, 2)).wasOk());
    EXPECT_EQ (signal.getBufferSize(), 1024);

    // A new sender starts from silence.
    std::vector<float> l (512, 1.0f), r (512, 1.0f);
    float* lr[] = { l.data(), r.data() };
    ProcessData full { lr, nullptr, 512, 0, 2 };
    signal.push (full, 1.0f);
    ASSERT_TRUE (signal.setSendNode (&sender, specs (48000, 512, 2)).wasOk());
    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    signal.pull (full, 1.0f, 0);
    EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (l.data(), 512), juce::Range<float>()) << "left";
    EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (r.data(), 512), juce::Range<float>()) << "right";

    ASSERT_TRUE (signal.setSendNode (&sender, specs (48000, 256, 2)).wasOk());
    EXPECT_EQ (signal.getBufferSize(), 1024);

    for (int numChannels = 1; numChannels <= 16; ++numChannels)
    {
        ASSERT_TRUE (signal.setSendNode (&sender, specs (48000, 64, numChannels)).wasOk());

        std::vector<std::vector<float>> data ((size_t) numChannels, std::vector<float> (64));
        std::vector<float*> pointers;

        for (int i = 0; i < numChannels; ++i)
        {
            std::fill (data[(size_t) i].begin(), data[(size_t) i].end(), (float) (i + 1));
            pointers.push_back (data[(size_t) i].data());
        }

        ProcessData block { pointers.data(), nullptr, 64, 0, numChannels };
        signal.push (block, 1.0f);

        for (auto& d : data)
            std::fill (d.begin(), d.end(), 0.0f);

        signal.pull (block, 1.0f, 0);

        for (int i = 0; i < numChannels; ++i)
        {
            EXPECT_EQ (data[(size_t) i][63], (float) (i + 1)) << numChannels << " channels, channel " << i;
            EXPECT_EQ (signal.getPeak (i), (float) (i + 1));
        }
    }

    const auto before = signal.getSpecs();
    EXPECT_EQ (signal.setSendNode (&sender, specs (48000, 64, 17)).getErrorMessage(),
               "**Channel amount mismatch**:  \n`17` (expected: `16`)");
    EXPECT_EQ (signal.getSpecs().numChannels, before.numChannels) << "a refused sender changes nothing";
}

// The published peak is the largest magnitude of the written block (after
// the gain), so a signal below zero shows its level too.
TEST_F (SignalSlot, ThePeakIsTheLargestMagnitudeOfTheWrittenBlock)
{
    ASSERT_TRUE (signal.setSendNode (&sender, specs (48000, 4, 1)).wasOk());

    struct Case
    {
        std::array<float, 4> samples;
        float gain;
        float expectedPeak;
    };

    for (auto c : { Case { { -0.5f, -0.25f, -0.5f, -0.125f }, 1.0f, 0.5f }, Case { { 0.2f, -0.8f, 0.1f, 0.0f }, 1.0f, 0.8f },
                    Case { { 0.25f, 0.5f, 0.125f, 0.0f }, 1.0f, 0.5f }, Case { { 0.25f, 0.125f, 0.0f, 0.0f }, -2.0f, 0.5f },
                    Case { { 0.0f, 0.0f, 0.0f, 0.0f }, 1.0f, 0.0f } })
    {
        SCOPED_TRACE (juce::String (c.samples[0]) + " ... times " + juce::String (c.gain));
        float* pointers[] = { c.samples.data() };
        ProcessData block { pointers, nullptr, 4, 0, 1 };
        signal.push (block, c.gain);
        EXPECT_EQ (signal.getPeak (0), c.expectedPeak);
    }
}

TEST_F (SignalSlot, PullsStayInsideTheSlotsBlock)
{
    ASSERT_TRUE (signal.setSendNode (&sender, specs (48000, 512, 2)).wasOk());

    // The slot holds 0 ... 511 in channel 0 and 1000 in channel 1, so a read
    // past channel 0's block would show 1000.
    std::vector<float> left (512), right (512, 1000.0f);

    for (int i = 0; i < 512; ++i)
        left[(size_t) i] = (float) i;

    float* in[] = { left.data(), right.data() };
    ProcessData written { in, nullptr, 512, 0, 2 };
    signal.push (written, 1.0f);

    struct Case { int size, offset, expectedStart, expectedNext; };

    for (const auto& c : { Case { 512, 77, 0, 0 },   // full blocks read from 0
                           Case { 256, 0, 0, 256 },
                           Case { 256, 256, 256, 0 },
                           Case { 384, 0, 0, 384 },
                           Case { 384, 384, 384, 256 }, // 128 inside, the rest adds nothing
                           Case { 100, 1100, 76, 176 }, // the offset modulo the block
                           Case { 100, -10, 502, 90 } })
    {
        std::vector<float> outL ((size_t) c.size, 0.0f), outR ((size_t) c.size, 0.0f);
        float* out[] = { outL.data(), outR.data() };
        ProcessData block { out, nullptr, c.size, 0, 2 };

        EXPECT_EQ (signal.pull (block, 1.0f, c.offset), c.expectedNext) << c.size << " at " << c.offset;

        for (int i = 0; i < c.size; ++i)
        {
            const auto source = c.expectedStart + i;
            const auto expected = source < 512 ? (float) source : 0.0f;
            ASSERT_EQ (outL[(size_t) i], expected) << c.size << " at " << c.offset << ", sample " << i;
            ASSERT_EQ (outR[(size_t) i], source < 512 ? 1000.0f : 0.0f);
        }
    }
}

//==============================================================================
TEST (OSCConnectionData, ReadsItsSettingsWithDefaults)
{
    const OSCConnectionData empty (juce::var (new juce::DynamicObject()));
    EXPECT_EQ (empty.domain, "/vantor_osc_receiver");
    EXPECT_EQ (empty.sourcePort, 9000);
    EXPECT_EQ (empty.targetPort, -1);
    EXPECT_TRUE (empty.receiveOnly);
    EXPECT_EQ (empty.sourceURL, "127.0.0.1");
    EXPECT_EQ (empty.targetURL, "127.0.0.1");

    auto read = [] (const char* json) { return OSCConnectionData (juce::JSON::parse (json)); };

    EXPECT_EQ (read (R"({"Domain": "foo/"})").domain, "/foo");
    EXPECT_EQ (read (R"({"Domain": "/"})").domain, "");
    EXPECT_FALSE (read (R"({"TargetPort": 9001})").receiveOnly);
    EXPECT_EQ (read (R"({"SourcePort": 1e12})").sourcePort, 65535) << "ports are kept within their range";

    const auto withRange = read (R"({"Parameters": {"/freq": {"MinValue": 20, "MaxValue": 20000}}})");
    ASSERT_EQ (withRange.parameters.size(), 1);
    EXPECT_EQ (withRange.parameters[0].id, "/freq");
    EXPECT_EQ (withRange.getRangeFor ("/freq").convertFrom0to1 (0.5, true), 10010.0);
    EXPECT_TRUE (read (R"({"Parameters": 5})").parameters.isEmpty());
}

TEST (OSCConnectionData, EqualityComparesEveryFieldAndEntry)
{
    const char* json = R"({"Domain": "/d", "TargetPort": 9001, "Parameters": {"/a": {"MinValue": 0, "MaxValue": 1}}})";
    const OSCConnectionData a (juce::JSON::parse (json)), b (juce::JSON::parse (json));
    EXPECT_TRUE (a == b);

    auto changed = juce::JSON::parse (json);
    changed.getProperty ("Parameters", {}).getProperty ("/a", {}).getDynamicObject()->setProperty ("MaxValue", 2);
    EXPECT_FALSE (a == OSCConnectionData (changed));

    // A missing entry counts as an empty id with the default range.
    OSCConnectionData longer (juce::JSON::parse (json));
    longer.parameters.add ({ {}, ParameterRange() });
    EXPECT_TRUE (a == longer);
    longer.parameters.getReference (1).id = "/b";
    EXPECT_FALSE (a == longer);

    OSCConnectionData otherPort (juce::JSON::parse (json));
    otherPort.sourcePort = 9002;
    EXPECT_FALSE (a == otherPort);
}

} // namespace
} // namespace nodalis::routing
