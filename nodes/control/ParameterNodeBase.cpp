/*
 * Records traits of node types in the shared NodeTypeRegistry, keyed by the text of the node id,
 * and ties a node's mode property to the logic that follows it.
 */
#include "nodes/control/ParameterNodeBase.h"

#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeProperty.h"

namespace nodalis::control::pimpl
{

no_mod_normalisation::no_mod_normalisation (const juce::Identifier& nodeId, std::initializer_list<const char*> unscaledParameters)
{
    record (nodeId, unscaledParameters);
}

void no_mod_normalisation::record (const juce::Identifier& nodeId, std::initializer_list<const char*> unscaledParameters)
{
    const auto id = nodeId.toString();
    NodeTypeRegistry::addNodeId (id, "UseUnnormalisedModulation");

    // An empty list still leaves the type marked above; smoothed_parameter_pimpl with ScaleOutput
    // 0 passes only "Value", so one parameter is added.
    for (const auto* p : unscaledParameters)
        NodeTypeRegistry::addUnscaledParameter (id, p);
}

templated_mode::templated_mode (const juce::Identifier& nodeId, const juce::String& modeNamespace)
{
    const auto id = nodeId.toString();
    NodeTypeRegistry::addNodeId (id, "HasModeTemplateArgument");
    NodeTypeRegistry::setModeNamespace (id, modeNamespace);
}

void templated_mode::bindModeProperty (NodePropertyT<juce::String>& mode, NodeBase* node, ModeSetter setter)
{
    mode.setAdditionalCallback (setter);
    mode.initialise (node);

    // Must come after initialise, so that getValue gives the node's stored text: a stored "Low
    // Pass" makes dynamic::onModeChange select index 2. Calling an empty std::function would
    // throw, hence the test.
    if (setter)
        setter (PropertyIds::Value, mode.getValue());
}

} // namespace nodalis::control::pimpl
