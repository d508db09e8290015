// Renders of the curve views of the effect nodes and of "map", refreshed
// from their nodes' parameters in a network, compared with the PNGs in
// tests/ui/views/images (per channel within 8, at most 0.5 % of the pixels
// outside): the bitcrusher at 4 bits "Bipolar", sample and hold at
// "Counter" 64, the phase delay at 1 kHz (its second path dashed), the
// reverb's ellipses and the map's crossing ranges at 256 x 100.

#include "nodes/fx/FxEditors.h"
#include "nodes/math/MapEditor.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images"),
                                  testHome().getChildFile ("node-curve-renders"), name);
}

// A monophonic network whose root chain holds one node "n" of the path.
struct OneNodeNetwork
{
    explicit OneNodeNetwork (const char* path)
    {
        namespace ids = nodalis::PropertyIds;
        juce::ValueTree n (ids::Node);
        n.setProperty (ids::ID, "n", nullptr);
        n.setProperty (ids::FactoryPath, path, nullptr);

        juce::ValueTree nodes (ids::Nodes);
        nodes.appendChild (n, nullptr);

        juce::ValueTree root (ids::Node);
        root.setProperty (ids::ID, "root", nullptr);
        root.setProperty (ids::FactoryPath, "container.chain", nullptr);
        root.appendChild (nodes, nullptr);

        juce::ValueTree tree (ids::Network);
        tree.setProperty (ids::ID, "curves", nullptr);
        tree.appendChild (root, nullptr);

        network = new nodalis::DspNetwork (nullptr, tree, false);
        node = network->getNodeForId ("n");
    }

    void set (const char* name, double v) { node->getParameterFromName (name)->setValueSync (v); }

    nodalis::DspNetwork::Ptr network;
    nodalis::NodeBase* node = nullptr;
};

struct Case
{
    const char* path;
    std::vector<std::pair<const char*, double>> values;
    std::function<nodalis::simple_visualiser*()> make;
    const char* image;
};

TEST (NodeCurveDisplaySnapshots, TheEffectAndMapViewsDrawTheirNodesParameters)
{
    const Case cases[] = {
        { "fx.bitcrush", { { "BitDepth", 4.0 }, { "Mode", 1.0 } }, [] { return new nodalis::fx::bitcrush_editor (nullptr, nullptr); }, "fx-bitcrush-4bit" },
        { "fx.sampleandhold", { { "Counter", 64.0 } }, [] { return new nodalis::fx::sampleandhold_editor (nullptr, nullptr); }, "fx-sampleandhold-64" },
        { "fx.phase_delay", { { "Frequency", 1000.0 } }, [] { return new nodalis::fx::phase_delay_editor (nullptr, nullptr); }, "fx-phase-delay-1khz" },
        { "fx.reverb", { { "Damping", 0.3 }, { "Width", 0.8 }, { "Size", 0.6 } }, [] { return new nodalis::fx::reverb_editor (nullptr, nullptr); }, "fx-reverb" },
        { "math.map", { { "InputStart", 0.0 }, { "InputEnd", 1.0 }, { "OutputStart", 1.0 }, { "OutputEnd", 0.0 } },
          [] { return new nodalis::math::map_editor (nullptr, nullptr); }, "math-map-crossed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        OneNodeNetwork net (c.path);
        ASSERT_NE (net.node, nullptr);

        for (const auto& [name, value] : c.values)
            net.set (name, value);

        std::unique_ptr<nodalis::simple_visualiser> view (c.make());
        view->setObject (net.node);
        view->refresh();

        // Scaled into the area inside the 4-pixel margin.
        const auto inner = view->getLocalBounds().reduced (4).toFloat();
        EXPECT_TRUE (inner.expanded (0.01f).contains (view->getMainPath().getBounds())) << view->getMainPath().getBounds().toString();

        EXPECT_EQ (matchesReference (*view, c.image), "");
    }
}

} // namespace
} // namespace vantor::test
