#include "nodes/control/ParameterNodeBase.h"

namespace nodalis::control::pimpl
{

no_mod_normalisation::no_mod_normalisation (const juce::Identifier& nodeId, std::initializer_list<const char*> unscaledParameters)
{
    const auto id = nodeId.toString();
    NodeTypeRegistry::addNodeId (id, "UseUnnormalisedModulation");

    for (const auto* p : unscaledParameters)
        NodeTypeRegistry::addUnscaledParameter (id, p);
}

templated_mode::templated_mode (const juce::Identifier& nodeId, const juce::String& modeNamespace)
{
    const auto id = nodeId.toString();
    NodeTypeRegistry::addNodeId (id, "HasModeTemplateArgument");
    NodeTypeRegistry::setModeNamespace (id, modeNamespace);
}

} // namespace nodalis::control::pimpl
