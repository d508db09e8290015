/*
 * Walks the preset tree and the built module tree in step, pairing nodes by id and type, until a
 * preset node has no partner.
 */
#include "tools/library/ModuleTreeCheck.h"

#include "core/tree/Processor.h"

namespace vantor::harness
{

namespace
{

// The child of the built module that the preset's child tree describes (same
// id and type), or null.
const Processor* findBuilt (const Processor& module, const juce::ValueTree& child)
{
    for (int i = 0; i < module.getNumChildProcessors(); ++i)
    {
        const auto* c = module.getChildProcessor (i);

        if (c != nullptr && c->getId() == child["ID"].toString() && c->getType().toString() == child["Type"].toString())
            return c;
    }

    return nullptr;
}

} // namespace

juce::ValueTree findModuleNotBuilt (const juce::ValueTree& node, const Processor& module)
{
    // A node without this child gives an invalid tree, which loops as empty, so a leaf counts as
    // fully built.
    const auto children = node.getChildWithName ("ChildProcessors");

    // Siblings come before descendants: if A lacks its child A1 and A's sibling B is missing too,
    // B is returned.
    for (const auto& child : children)
        if (child.hasType ("Processor") && findBuilt (module, child) == nullptr)
            return child;

    for (const auto& child : children)
        if (const auto* built = child.hasType ("Processor") ? findBuilt (module, child) : nullptr)
            if (auto missing = findModuleNotBuilt (child, *built); missing.isValid())
                return missing;

    return {};
}

} // namespace vantor::harness
