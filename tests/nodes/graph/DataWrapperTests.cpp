#include "nodes/graph/DataWrapper.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nodalis;

namespace
{
struct Teardown
{
    std::vector<juce::String> steps;
};

Teardown* teardown = nullptr;

// A node type with a data base that records its own end.
struct RecordingNode : public data::base
{
    ~RecordingNode() override { teardown->steps.push_back ("node"); }
};

struct RecordingSlot;
using Wrapped = wrap::data<RecordingNode, RecordingSlot>;

// A slot that records, as it goes, whether observers of the object still
// see it and whether its target is still there.
struct RecordingSlot
{
    RecordingSlot (data::base& t, int) : target (&t) {}

    ~RecordingSlot()
    {
        teardown->steps.push_back (watch->get() == nullptr ? "slot, object seen gone" : "slot, object still seen");
    }

    data::base* target;
    juce::WeakReference<Wrapped>* watch = nullptr;
};
} // namespace

TEST (DataWrapper, ObserversSeeTheObjectGoneBeforeTheSlotGoesAndTheSlotBeforeTheNodeType)
{
    Teardown record;
    teardown = &record;

    auto* object = new Wrapped();
    juce::WeakReference<Wrapped> watch (object);
    object->slot.watch = &watch;

    // The slot's target is the node type, and its address is the one the
    // creation records for editors.
    EXPECT_EQ (object->slot.target, static_cast<data::base*> (object));
    EXPECT_EQ (object->getDataSlot(), (void*) &object->slot);
    EXPECT_EQ ((char*) object->getDataSlot(), (char*) object + Wrapped::getDataSlotOffset());
    EXPECT_EQ (watch.get(), object);

    delete object;
    teardown = nullptr;

    EXPECT_EQ (record.steps, (std::vector<juce::String> { "slot, object seen gone", "node" }));
    EXPECT_EQ (watch.get(), nullptr);
}
