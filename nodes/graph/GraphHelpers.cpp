#include "nodes/graph/GraphHelpers.h"
#include "nodes/network/NetworkIds.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace nodalis::GraphHelpers
{

namespace ids = PropertyIds;

juce::ValueTree unfoldParentsOfTarget (const juce::ValueTree& targetNodeTree, juce::UndoManager* undoManager)
{
    for (auto tree = targetNodeTree; tree.isValid(); tree = tree.getParent())
    {
        if (! tree.hasType (ids::Node))
            continue;

        // Only a folded tree is written: an unfolded one gains no property
        // and no undo step.
        if ((bool) tree[ids::Folded])
            tree.setProperty (ids::Folded, false, undoManager);

        if ((bool) tree[ids::Locked])
            return tree;
    }

    return {};
}

juce::StringArray getScriptProcessorIds (vantor::Processor* root)
{
    juce::StringArray ids;
    vantor::ProcessorHelpers::fillModuleList<vantor::ProcessorWithScriptingContent> (ids, root);
    return ids;
}

} // namespace nodalis::GraphHelpers
