#include "scripting/engine/nodes/OptimizationPass.h"

namespace vantor
{

OptimizationPass::OptimizationResult OptimizationPass::executePass (Statement* tree)
{
    OptimizationResult result { getPassName(), 0 };

    if (tree != nullptr)
        result.numOptimizedStatements = walk (*tree);

    return result;
}

int OptimizationPass::walk (Statement& parent)
{
    int count = 0;

    for (int i = 0;; ++i)
    {
        auto* child = parent.getChildStatement (i);

        if (child == nullptr)
            break;

        auto replacement = getOptimizedStatement (&parent, child);

        if (replacement.get() == child)
        {
            // The child itself: no change (the parent keeps owning it).
            replacement.release();
        }
        else if (replacement != nullptr)
        {
            if (parent.replaceChildStatement (replacement, child))
            {
                ++count;
                child = parent.getChildStatement (i);
            }
        }

        if (child != nullptr)
            count += walk (*child);
    }

    if (count > 0)
        parent.childrenChanged();

    return count;
}

juce::String OptimizationPass::makeReport (const juce::Array<OptimizationResult>& results, double elapsedMilliseconds)
{
    juce::String report;

    for (const auto& r : results)
        if (r.passName.isNotEmpty() && r.numOptimizedStatements > 0)
            report << r.passName << ": " << r.numOptimizedStatements << "\n";

    if (report.isNotEmpty())
        report << "Optimization Duration: " << elapsedMilliseconds << "ms";

    return report;
}

} // namespace vantor
