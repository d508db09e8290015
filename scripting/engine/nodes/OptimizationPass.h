#pragma once

// Optimisation passes: rewrites of a compiled script's statement trees.
// After the top-level code has run, RootObject::execute offers every child
// of every statement the script keeps (inline functions, script functions
// held in root variables and in API object constants, callbacks, every
// namespace) to each registered pass (VantorSpecialData::optimizationPasses,
// none registered by default); a pass may hand back a replacement, which
// takes the child's place (the old child is destroyed). When a pass replaced
// something, the script processor gets a report, one line per such pass
// ("<name>: <count>") and "Optimization Duration: <ms>ms".
//
// Threads: the compiling thread, while nothing runs the script.

#include "scripting/engine/nodes/Statement.h"

namespace vantor
{

class OptimizationPass
{
public:
    using Statement = VantorJavascriptEngine::RootObject::Statement;

    // The name of a pass and the number of statements it replaced.
    struct OptimizationResult
    {
        juce::String passName;
        int numOptimizedStatements = 0;
    };

    virtual ~OptimizationPass() = default;

    virtual juce::String getPassName() const = 0;

    // A replacement for child (a direct child of parent), or null to leave
    // it. A replacement that does not fit the child's slot (a statement for
    // an expression slot) is dropped and counts nothing.
    virtual Statement::Ptr getOptimizedStatement (Statement* parent, Statement* child) = 0;

    // Walks the tree depth first, parents before children, children in
    // index order, offering each child to the pass (the root of the tree
    // itself has no parent and is not offered). A replacement is walked in
    // its turn. Every node below which something was replaced is told so
    // (Statement::childrenChanged) once its children are done.
    OptimizationResult executePass (Statement* tree);

    // The passes' report text for these results: "" when no pass with a
    // name replaced anything.
    static juce::String makeReport (const juce::Array<OptimizationResult>& results, double elapsedMilliseconds);

private:
    int walk (Statement& parent);
};

} // namespace vantor
