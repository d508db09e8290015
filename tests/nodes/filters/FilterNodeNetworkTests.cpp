// The "filters" library in networks: the builds a network gets, their
// identity, their data slots and a block rendered through a chain.

#include "frontend/events/VantorEventBuffer.h"
#include "nodes/convolution/ConvolutionNode.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/filters/FilterNode.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/filters/FilterTestSupport.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nodalis::test
{
namespace
{

const char* const filterIds[] = { "one_pole", "svf", "svf_eq", "biquad", "ladder",
                                  "ring_mod", "moog", "allpass", "linkwitzriley" };

juce::ValueTree chainOf (std::initializer_list<juce::ValueTree> children)
{
    return networkTree ("root", node ("root", "container.chain", children));
}

template <class Node>
Node& filterNodeIn (NodeBase* n)
{
    auto* w = dynamic_cast<WrapperNode*> (n);
    return *static_cast<wrap::data<Node, data::dynamic::filter>*> (w->getWrappedObject());
}

TEST (FilterNodeLibrary, EveryFilterIdBuildsOneBuildPerNetworkKind)
{
    const juce::StringArray parameterNames { "Frequency", "Q", "Gain", "Smoothing", "Mode", "Enabled" };

    // The library's single-voice list, in registration order.
    {
        TestNetwork net (chainOf ({}));
        filters::Factory library (net.network.get());
        juce::StringArray expected;

        for (auto* id : filterIds)
            expected.add (juce::String ("filters.") + id);

        // The convolution node last, with its one build.
        expected.add ("filters.convolution");

        EXPECT_EQ (library.getModuleList(), expected);
        EXPECT_EQ (library.polyNodes.size(), 9);
    }

    // The registry lives while someone holds it (a main controller does).
    const NodeTypeRegistry::Holder registry;

    for (bool polyphonic : { false, true })
    {
        for (auto* id : filterIds)
        {
            SCOPED_TRACE (std::string (id) + (polyphonic ? " in a polyphonic network" : " in a monophonic network"));
            TestNetwork net (chainOf ({ node ("f", juce::String ("filters.") + id) }), polyphonic);
            auto* n = net["f"];
            ASSERT_NE (n, nullptr);

            EXPECT_EQ (n->isPolyphonic(), polyphonic);
            EXPECT_EQ (n->getNodeDescription(), "A filter node");
            EXPECT_FALSE (n->isProcessingEvents());
            ASSERT_EQ (n->getNumParameters(), 6);

            for (int i = 0; i < 6; ++i)
                EXPECT_EQ (n->getParameterFromIndex (i)->getId(), parameterNames[i]);

            // The one registry property of the filter nodes.
            EXPECT_TRUE (NodeTypeRegistry::hasProperty (id, "IsPolyphonic"));
            EXPECT_FALSE (NodeTypeRegistry::hasProperty (id, "IsProcessingVantorEvent"));
        }
    }
}

TEST (FilterNodeLibrary, EachNodeDrawsIntoItsOwnFilterObjectUntilBound)
{
    TestNetwork net (chainOf ({ node ("a", "filters.svf"), node ("b", "filters.svf") }));
    auto& a = filterNodeIn<filters::MonoFilterNode<vantor::StateVariableFilterSubType>> (net["a"]);
    auto& b = filterNodeIn<filters::MonoFilterNode<vantor::StateVariableFilterSubType>> (net["b"]);

    ASSERT_NE (a.getBoundFilterData(), nullptr);
    ASSERT_NE (b.getBoundFilterData(), nullptr);
    EXPECT_NE (a.getBoundFilterData(), b.getBoundFilterData());
    EXPECT_EQ (a.getBoundFilterData()->indexOf (&a), 0);
    EXPECT_EQ (a.getBoundFilterData()->indexOf (&b), -1);

    // The slot's tree was written.
    EXPECT_TRUE (net["a"]->getValueTree().getChildWithName ("ComplexData").isValid());
}

TEST (FilterNodeLibrary, AChainRendersTheNodesValuesAsTheEngineDoes)
{
    using vantor::MultiChannelFilter;
    using vantor::StaticBiquadSubType;

    TestNetwork net (chainOf ({ node ("f", "filters.biquad") }));
    auto* n = net["f"];
    ASSERT_NE (n, nullptr);

    n->getParameterFromName ("Frequency")->setValueAsync (2500.0);
    n->getParameterFromName ("Mode")->setValueAsync (1.0);
    n->getParameterFromName ("Q")->setValueAsync (3.0);
    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);

    auto& filter = filterNodeIn<filters::MonoFilterNode<StaticBiquadSubType>> (n);
    EXPECT_EQ (filter.getSampleRate(), 44100.0);
    EXPECT_EQ (filter.getBoundFilterData()->getSampleRate(), 44100.0);

    // The engine with the values the network sent: the three set here and
    // the defaults of the others.
    MultiChannelFilter<StaticBiquadSubType> engine;
    engine.setNumChannels (2);
    engine.setSampleRate (44100.0);
    engine.setSmoothing (0.01);
    engine.setType (1);
    engine.setFrequency (2500.0);
    engine.setQ (3.0);
    engine.setGain (1.0);

    auto viaNetwork = vantor::test::noiseBuffer (2, 512, 11);
    auto direct = viaNetwork;
    vantor::VantorEventBuffer events;
    net->process (viaNetwork, events);
    vantor::test::processInBlocks (engine, direct, 512);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (viaNetwork.getReadPointer (c), direct.getReadPointer (c), sizeof (float) * 512), 0) << c;

    // Enabled off: the block passes unchanged.
    auto untouched = vantor::test::noiseBuffer (2, 512, 12);
    const auto input = untouched;
    n->getParameterFromName ("Enabled")->setValueAsync (0.0);
    net->process (untouched, events);
    EXPECT_EQ (std::memcmp (untouched.getReadPointer (0), input.getReadPointer (0), sizeof (float) * 512), 0);
}

TEST (FilterNodeLibrary, AConvolutionWithoutAnImpulsePreparesWithoutErrorAndItsWetSideIsSilent)
{
    // As the all-node presets hold it: an empty audio-file slot. A network
    // holding an error would pass its input through, so a silent block
    // with no error shows the node itself processed (dry gain 0).
    TestNetwork net (chainOf ({ node ("c", "filters.convolution") }));
    auto* n = net["c"];
    ASSERT_NE (n, nullptr);
    auto* w = dynamic_cast<WrapperNode*> (n);
    ASSERT_NE (w, nullptr);
    auto& conv = *static_cast<wrap::data<filters::convolution, data::dynamic::audiofile>*> (w->getWrappedObject());

    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (net->getErrorList().hasErrors()) << net->getErrorList().getErrorMessageForNode (nullptr);
    EXPECT_TRUE (conv.isPrepared());

    vantor::VantorEventBuffer events;

    for (int block = 0; block < 4; ++block)
    {
        auto buffer = vantor::test::noiseBuffer (2, 512, 20 + block);
        net->process (buffer, events);
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << block;
    }

    EXPECT_FALSE (net->getErrorList().hasErrors());
}

// A module with filter objects of its own.
struct ModuleFilters : public ostrin::ExternalDataHolder
{
    using DataType = ostrin::ExternalData::DataType;

    ModuleFilters()
    {
        for (int i = 0; i < 3; ++i)
            filters.add (new vantor::FilterDataObject());
    }

    int getNumDataObjects (DataType t) const override { return t == DataType::Filter ? filters.size() : 0; }
    vantor::Table* getTable (int) override { return nullptr; }
    vantor::SliderPackData* getSliderPack (int) override { return nullptr; }
    vantor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    vantor::FilterDataObject* getFilterData (int index) override { return filters[index].get(); }
    vantor::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }
    bool removeDataObject (DataType, int) override { return true; }

    juce::ReferenceCountedArray<vantor::FilterDataObject> filters;
};

TEST (FilterNodeLibrary, TheSlotsIndexMovesTheNodeBetweenTheModulesFilterObjects)
{
    ModuleFilters module;
    TestNetwork net (chainOf ({ node ("f", "filters.one_pole") }), false, nullptr, {}, nullptr, &module);
    auto* n = net["f"];
    ASSERT_NE (n, nullptr);
    auto& filter = filterNodeIn<filters::MonoFilterNode<vantor::SimpleOnePoleSubType>> (n);
    auto* embedded = filter.getBoundFilterData();
    auto slot = n->getValueTree().getChildWithName ("ComplexData").getChildWithName ("Filters").getChild (0);
    ASSERT_TRUE (slot.isValid());

    net->setNumChannels (2);
    net->prepareToPlay (48000.0, 256);

    slot.setProperty ("Index", 0, nullptr);
    vantor::FilterDataObject* first = module.filters[0].get();
    EXPECT_EQ (filter.getBoundFilterData(), first);
    EXPECT_EQ (first->indexOf (&filter), 0);
    EXPECT_EQ (embedded->indexOf (&filter), -1);
    EXPECT_EQ (first->getSampleRate(), 48000.0);

    // The module lets go of its first object while the slot still shows
    // it; the move to the second leaves the first alive until the node has
    // left its list.
    juce::WeakReference<vantor::FilterDataObject> firstWatch (first);
    module.filters.remove (0);
    EXPECT_NE (firstWatch.get(), nullptr);
    slot.setProperty ("Index", 1, nullptr); // the former third
    EXPECT_EQ (firstWatch.get(), nullptr);
    EXPECT_EQ (filter.getBoundFilterData(), module.filters[1].get());
    EXPECT_EQ (module.filters[1]->indexOf (&filter), 0);
    EXPECT_EQ (module.filters[1]->getSampleRate(), 48000.0);

    // Back to its own object.
    slot.setProperty ("Index", -1, nullptr);
    EXPECT_EQ (filter.getBoundFilterData(), embedded);
    EXPECT_EQ (module.filters[1]->getNumCoefficients(), 0);
    EXPECT_EQ (embedded->indexOf (&filter), 0);
}

} // namespace
} // namespace nodalis::test
