// The slider-pack and table nodes: the writers and the resizer on packs the
// test binds, the readers as plain objects with a logging output and (the
// slider bank, whose outputs are a list) inside a network.

#include "nodes/control/PackNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <gtest/gtest.h>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
using holder = parameter::dynamic_base_holder;
using Pack = vantor::SliderPackData;
using Writer4 = wrap::data<control::pack_writer<4>, data::dynamic::sliderpack>;
using Resizer = wrap::data<control::pack_resizer, data::dynamic::sliderpack>;
using CablePack = wrap::data<control::cable_pack<holder>, data::dynamic::sliderpack>;
using CableTable = wrap::data<control::cable_table<holder>, data::dynamic::table>;
using Bank = wrap::data<control::sliderbank<parameter::dynamic_list>, control::sliderbank_pack>;

// A node object with its declarations, set by parameter name.
template <typename T>
struct Plain
{
    // The declarations are collected once here. Their callbacks take only a value, so each must
    // already know this object, and a Plain is used where it was made.
    Plain() { object.createParameters (declarations); }

    // Calls the first declaration whose id matches and returns. An unknown name fails the test at
    // this point but does not end it, so the later checks still run.
    void set (const juce::String& name, double v)
    {
        for (const auto& d : declarations)
            if (d.getId() == name)
                return d.callback.call (v);

        ADD_FAILURE() << "no parameter " << name;
    }

    // A null pointer gives the empty view, which is how the tests take a pack or table away again.
    // The tests keep their own reference to what they bind.
    void bind (vantor::ComplexDataUIBase* obj) { object.setExternalData (ostrin::ExternalData (obj), 0); }

    // Declared before the object so that the registry exists while the object is constructed and
    // is destroyed after it.
    NodeTypeRegistry::Holder registry;
    T object;
    ParameterDataList declarations;
};

// A plain reader whose output logs what it sends.
template <typename T>
struct LoggedReader : public Plain<T>
{
    // The log is a member and so is ready before this body connects a target to it. Clearing it
    // last drops anything that connecting sent, and a test starts with an empty log.
    LoggedReader() { this->object.getParameter().setConnection (nullptr, new OutputLog::Target (log, 0)); log.entries.clear(); }

    std::vector<double> take() { return log.takeValues(); }

    OutputLog log;
};

// Sizes the pack first and then fills it without a notification, so no listener hears of the
// starting values.
Pack::Ptr makePack (std::initializer_list<float> values)
{
    Pack::Ptr p = new Pack();
    p->setNumSliders ((int) values.size());
    p->setFromFloatArray (juce::Array<float> (values), juce::dontSendNotification);
    return p;
}

// Reads as many values as the pack has sliders now, so comparing the result with a list checks the
// count as well as the contents.
std::vector<float> valuesOf (Pack& p)
{
    std::vector<float> v;

    for (int i = 0; i < p.getNumSliders(); ++i)
        v.push_back (p.getValue (i));

    return v;
}

// Keeps the slider index that a content change carries and drops the other event types, whose
// value means something else.
struct EventLog : public vantor::ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (vantor::ComplexDataUIUpdaterBase::EventType t, juce::var v) override
    {
        if (t == vantor::ComplexDataUIUpdaterBase::EventType::ContentChange)
            indexes.push_back ((int) v);
    }

    std::vector<int> indexes;
};
} // namespace

//==============================================================================
TEST (PackNodes, WritersResizeTheirPackAndWriteOnlyItsSliders)
{
    Plain<Writer4> writer;
    auto pack = makePack ({ 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f });
    writer.bind (pack.get());
    EXPECT_EQ (pack->getNumSliders(), 4);

    writer.set ("Value1", 0.25);
    writer.set ("Value4", 0.75);
    // Value1 is slider 0 and Value4 is slider 3. The two between still hold 0.1, so cutting the
    // pack from 16 to 4 sliders kept the values of those that stayed.
    EXPECT_EQ (valuesOf (*pack), (std::vector<float> { 0.25f, 0.1f, 0.1f, 0.75f }));

    // A script shrinks the pack: the parameters past its size change nothing.
    pack->setNumSliders (2);
    // Value3 and Value4 stand for indexes 2 and 3, outside a pack of two. The write that fits
    // comes last, so it also shows that the ignored ones did not stop the writer.
    writer.set ("Value3", 0.5);
    writer.set ("Value4", 0.5);
    writer.set ("Value2", 0.5);
    EXPECT_EQ (valuesOf (*pack), (std::vector<float> { 0.25f, 0.5f }));

    // No pack bound (a table view, the empty view): nothing happens.
    juce::ReferenceCountedObjectPtr<vantor::SampleLookupTable> table = new vantor::SampleLookupTable();
    writer.bind (table.get());
    writer.set ("Value1", 0.9);
    writer.bind (nullptr);
    writer.set ("Value1", 0.9);
    // A writer that still held the earlier pack would have put 0.9 into slider 0.
    EXPECT_EQ (valuesOf (*pack), (std::vector<float> { 0.25f, 0.5f }));
}

TEST (PackNodes, ResizerRoundsHalvesToEvenAndLimitsTheCount)
{
    struct Case
    {
        double value;
        int sliders;
    };

    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The count then stays within 1
    // to 128, so 0 and -4 give 1, and 300 gives 128. No case expects 5, the size each pack starts
    // with, so a resizer that does nothing fails them all.
    for (auto c : { Case { 0.0, 1 }, Case { 2.6, 3 }, Case { 2.5, 2 }, Case { 3.5, 4 }, Case { 200.0, 128 },
                    Case { 300.0, 128 }, Case { -4.0, 1 } })
    {
        Plain<Resizer> resizer;
        auto pack = makePack ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f });
        resizer.bind (pack.get());
        resizer.set ("NumSliders", c.value);
        EXPECT_EQ (pack->getNumSliders(), c.sliders) << "NumSliders " << c.value;
    }

    // A value that is no number leaves the pack.
    Plain<Resizer> resizer;
    // NaN compares false with both limits, so limiting the range alone would not turn it into a
    // usable count.
    auto pack = makePack ({ 0.5f, 0.5f, 0.5f });
    resizer.bind (pack.get());
    resizer.set ("NumSliders", std::nan (""));
    EXPECT_EQ (pack->getNumSliders(), 3);
}

TEST (PackNodes, WriterChangeArrivesAsAsynchronousContentChangeWithTheIndex)
{
    vantor::PooledUIUpdater updater;
    Plain<Writer4> writer;
    auto pack = makePack ({ 0.0f, 0.0f, 0.0f, 0.0f });
    // The pack's events are delivered through this updater, so it is set before the change is
    // made. It is declared before the pack and therefore outlives it.
    pack->getUpdater().setGlobalUIUpdater (&updater);
    writer.bind (pack.get());

    EventLog events;
    pack->getUpdater().addEventListener (&events);

    writer.set ("Value3", 0.5);
    // The value is in the pack as soon as the parameter call returns; only the news of it waits.
    // The listener must not have been called on the writer's own stack.
    EXPECT_TRUE (events.indexes.empty()) << "delivered synchronously";
    EXPECT_FLOAT_EQ (pack->getValue (2), 0.5f);

    // Delivery needs the message loop, which runs in slices of 10 ms until an event arrives. The
    // deadline turns a lost event into a failure instead of a hang.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (events.indexes.empty() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_FALSE (events.indexes.empty()) << "waited 5 s for the pack's content change";
    EXPECT_EQ (events.indexes.back(), 2);
    // The log is destroyed before the pack, so it has to leave the pack's listener list first.
    pack->getUpdater().removeEventListener (&events);
}

//==============================================================================
TEST (PackNodes, CablePackPicksTheSliderAndPostsItsIndex)
{
    LoggedReader<CablePack> reader;
    auto pack = makePack ({ 0.1f, 0.2f, 0.3f, 0.4f });
    reader.bind (pack.get());
    // Binding sends for the last input. That entry is thrown away so that each case below finds
    // exactly one.
    reader.take();

    struct Case
    {
        double value;
        float sent;
        int index;
    };

    // With four sliders the picks agree with the input times 4, cut to a whole number and held at
    // 3: 0.5 gives 2, 0.99 gives 3.96 and so 3, and 1.0 gives 4, which is held at 3.
    for (auto c : { Case { 0.0, 0.1f, 0 }, Case { 0.99, 0.4f, 3 }, Case { 1.0, 0.4f, 3 }, Case { 0.5, 0.3f, 2 } })
    {
        reader.set ("Value", c.value);
        const auto sent = reader.take();
        ASSERT_EQ (sent.size(), 1u) << "Value " << c.value;
        EXPECT_FLOAT_EQ ((float) sent[0], c.sent) << "Value " << c.value;
        EXPECT_FLOAT_EQ (pack->getUpdater().getLastDisplayIndex(), (float) c.index) << "Value " << c.value;
    }

    // A new pack resends for the last input; a single slider is always
    // slider 0; no pack sends nothing.
    auto other = makePack ({ 0.7f });
    reader.bind (other.get());
    // The slider holds a float, so the expected value is the float 0.7 widened to double; the
    // double 0.7 would not compare equal.
    EXPECT_EQ (reader.take(), (std::vector<double> { (double) 0.7f }));
    reader.bind (nullptr);
    reader.set ("Value", 0.2);
    EXPECT_TRUE (reader.take().empty());
}

TEST (PackNodes, CableTableInterpolatesBetweenItsEntries)
{
    LoggedReader<CableTable> reader;
    juce::ReferenceCountedObjectPtr<vantor::SampleLookupTable> table = new vantor::SampleLookupTable();
    auto* v = table->getLookupWritePointer();

    // A rising curve of squares from 0 to 1: neighbouring entries differ, so a value mixed from
    // two of them can be told from either one.
    for (int i = 0; i < 512; ++i)
        v[i] = (float) (i * i) / (511.0f * 511.0f);

    reader.bind (table.get());
    reader.take();

    struct Case
    {
        double value;
        float sent;
    };

    // The position is the input times 512. 0.5 falls on entry 256, an extra 1/1024 moves it to
    // 256.5, the mean of entries 256 and 257, and 1.0 would give 512 and is held at the last
    // entry, 511.
    for (auto c : { Case { 1.0, v[511] }, Case { 0.5, v[256] }, Case { 0.5 + 1.0 / 1024.0, (v[256] + v[257]) * 0.5f },
                    Case { 0.0, v[0] } })
    {
        reader.set ("Value", c.value);
        const auto sent = reader.take();
        ASSERT_EQ (sent.size(), 1u) << "Value " << c.value;
        EXPECT_FLOAT_EQ ((float) sent[0], c.sent) << "Value " << c.value;
    }

    // Holds because the list of cases ends with input 0.0; another last case would leave another
    // index here.
    EXPECT_FLOAT_EQ (table->getUpdater().getLastDisplayIndex(), 0.0f);

    // Without a table the value is not even stored; a table bound later
    // sends for the value stored before.
    reader.set ("Value", 0.5);
    reader.take();
    reader.bind (nullptr);
    reader.set ("Value", 1.0);
    EXPECT_TRUE (reader.take().empty());
    // Still the 0.5 from before the table was taken away, not the 1.0 set without one.
    EXPECT_DOUBLE_EQ (reader.object.getLastValue(), 0.5);

    juce::ReferenceCountedObjectPtr<vantor::SampleLookupTable> flat = new vantor::SampleLookupTable();
    // With the same value in every entry the result does not depend on the input, so the one entry
    // logged shows just that binding sends. 0.25 is exact in binary and can be compared directly.
    std::fill (flat->getLookupWritePointer(), flat->getLookupWritePointer() + 512, 0.25f);
    reader.bind (flat.get());
    EXPECT_EQ (reader.take(), (std::vector<double> { 0.25 }));
}

//==============================================================================
namespace
{
// A slider bank in a network with its outputs logged by number. The number of outputs is set
// before the log is attached, so that the outputs to log exist by then.
struct BankNetwork
{
    explicit BankNetwork (int numOutputs)
        : net ({ node ("bank", "control.sliderbank") }, false)
    {
        auto& list = bank().getParameter();
        list.setNumOutputs (numOutputs);
        log.attach (list);
    }

    Bank& bank() { return net.object<Bank> ("bank"); }
    // Asks the slot each time instead of keeping a pointer, so the tests see the pack the slot
    // holds now. The slot must hold a slider pack.
    Pack& pack() { return *dynamic_cast<Pack*> (bank().slot.getCurrentData()); }

    // The outputs reached since the last call, with their values.
    std::vector<std::pair<int, double>> take()
    {
        auto e = log.entries;
        log.entries.clear();
        return e;
    }

    // Slider i gets (i + 1) / 16, a different and exact value for each, so a product tells which
    // slider it came from. Nothing is notified, so a test has to set Value to see these values go
    // out.
    void fill()
    {
        juce::Array<float> values;

        for (int i = 0; i < pack().getNumSliders(); ++i)
            values.add ((float) (i + 1) / 16.0f);

        pack().setFromFloatArray (values, juce::dontSendNotification);
    }

    EnvelopeNetwork net;
    OutputLog log;
};

// Keeps the order and any repeats, so the comparison also fails if an output is reached twice or
// out of turn.
std::vector<int> outputsOf (const std::vector<std::pair<int, double>>& entries)
{
    std::vector<int> o;

    for (auto& e : entries)
        o.push_back (e.first);

    return o;
}
} // namespace

TEST (PackNodes, SliderBankDrivesAtMostEightOutputsWithinThePack)
{
    struct Case
    {
        int outputs, sliders;
        std::vector<int> reached;
    };

    // One case for each limit: 16 outputs stop at eight, a pack of four stops eight outputs at
    // four, and with three of both all are reached.
    for (const auto& c : { Case { 16, 16, { 0, 1, 2, 3, 4, 5, 6, 7 } }, Case { 8, 4, { 0, 1, 2, 3 } },
                           Case { 3, 3, { 0, 1, 2 } } })
    {
        BankNetwork b (c.outputs);

        // The slot keeps the pack at the number of outputs; a script then
        // resizes it.
        EXPECT_EQ (b.pack().getNumSliders(), c.outputs);
        b.pack().setNumSliders (c.sliders);
        b.fill();
        // Drops what the resize may have sent, so only the input set next is counted.
        b.take();

        b.net.setValue ("bank", "Value", 0.5);
        const auto sent = b.take();
        EXPECT_EQ (outputsOf (sent), c.reached) << c.outputs << " outputs, " << c.sliders << " sliders";

        // Repeats the bank's arithmetic with a float slider widened to double. Output 2 gets 3/16
        // * 0.5 = 0.09375.
        for (auto& e : sent)
            EXPECT_DOUBLE_EQ (e.second, (double) ((float) (e.first + 1) / 16.0f) * 0.5);
    }
}

TEST (PackNodes, SliderBankResendsTheChangedSliderAndFollowsTheOutputCount)
{
    BankNetwork b (4);
    b.fill();
    b.net.setValue ("bank", "Value", 0.5);
    b.take();

    // The synchronous notification reaches the bank within this call, so the log can be read
    // without running the message loop. The bank uses its stored input: 1.0 * 0.5 = 0.5, on output
    // 2 alone.
    b.pack().setValue (2, 1.0f, juce::sendNotificationSync);
    EXPECT_EQ (b.take(), (std::vector<std::pair<int, double>> { { 2, 0.5 } }));

    // All sliders at once resend every output.
    b.pack().setFromFloatArray ({ 0.5f, 0.5f, 0.5f, 0.5f }, juce::sendNotificationSync);
    EXPECT_EQ (outputsOf (b.take()), (std::vector<int> { 0, 1, 2, 3 }));

    // Another output makes the pack one slider longer at once.
    b.bank().getParameter().setNumOutputs (5);
    EXPECT_EQ (b.pack().getNumSliders(), 5);
}

//==============================================================================
TEST (PackNodes, TheLibraryBuildsEveryTypeWithItsRecordsAndEditors)
{
    struct Case
    {
        const char* id;
        const char* description;
        bool hasEditor;
        bool controlNode;
    };

    // The resizer and the writers change a pack and are not marked as control nodes; the other
    // types are. Only clone_forward has no editor.
    const std::vector<Case> cases {
        { "pack_resizer", "Dynamically resizes a slider pack", true, false },
        { "pack2_writer", "Writes the values from the parameter sliders into a slider pack", true, false },
        { "pack8_writer", "Writes the values from the parameter sliders into a slider pack", true, false },
        { "sliderbank", "Scale a value with a slider pack and send it to multiple targets", true, true },
        { "cable_pack", "Uses a slider pack to modify a modulation signal", true, true },
        { "cable_table", "Modify a modulation signal using a lookup table", true, true },
        { "clone_forward", "forwards the unscaled input parameter to all clones", false, true },
        { "clone_cable", "Send different values to cloned nodes", true, true },
        { "clone_pack", "control cloned parameters with a slider pack", true, true },
    };

    EnvelopeNetwork net ({}, false);

    for (const auto& c : cases)
    {
        auto* n = dynamic_cast<NodeBase*> (net->create (juce::String ("control.") + c.id, c.id).getObject());
        // Ends the test on a null node, because the checks below dereference it.
        ASSERT_NE (n, nullptr) << c.id;
        EXPECT_EQ (n->getNodeDescription(), c.description) << c.id;
        EXPECT_EQ (NodeTypeRegistry::hasProperty (c.id, "IsControlNode"), c.controlNode) << c.id;
        // The test owns the editor it asked for and deletes it at the end of each pass. A null
        // result is a valid answer here, meaning a type without an editor.
        std::unique_ptr<juce::Component> editor (dynamic_cast<WrapperNode&> (*n).createExtraComponent());
        EXPECT_EQ (editor != nullptr, c.hasEditor) << c.id;
    }

    for (auto* id : { "clone_forward", "clone_cable", "clone_pack" })
        EXPECT_TRUE (NodeTypeRegistry::hasProperty (id, "IsCloneCableNode")) << id;

    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("clone_forward", "UseUnnormalisedModulation"));
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("clone_cable", "IsProcessingVantorEvent"));
    EXPECT_EQ (NodeTypeRegistry::getModeNamespace ("clone_cable"), "duplilogic");
}

// Inside a network: the slot hands its pack over again after every change of
// the pack; a pack a script shrank afterwards keeps its size, and the writer
// then writes only the sliders it has.
TEST (PackNodes, WriterInANetworkKeepsTheSizeAScriptGaveItsPack)
{
    EnvelopeNetwork net ({ node ("w", "control.pack4_writer") }, false);
    auto& writer = net.object<Writer4> ("w");
    auto* pack = dynamic_cast<Pack*> (writer.slot.getCurrentData());
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->getNumSliders(), 4);

    pack->setNumSliders (2);

    // Gives the slot's delayed handover of the pack time to run. Checked right after the resize,
    // the count would be 2 even if the handover later set it back to 4.
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    EXPECT_EQ (pack->getNumSliders(), 2);
    // Value4 has no slider in a pack of two, while Value1 writes slider 0. The writes change the
    // pack again, so the loop below runs once more before the size is checked.
    net.setValue ("w", "Value4", 0.5);
    net.setValue ("w", "Value1", 0.5);

    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    EXPECT_EQ (pack->getNumSliders(), 2);
    EXPECT_EQ (pack->getValue (0), 0.5f);
}
