#pragma once

// Whether running a subtree may let go of a value held anywhere but in the
// values it makes itself: a tree of reads of names, constants, registers and
// callback values, literals, the arithmetic, comparison and logical
// operators, conditionals, blocks, ifs and returns stores nothing and calls
// nothing, so whatever a caller holds stays held while it runs. Every other
// node (calls, assignments, declarations, loops, member and element reads)
// counts as one that may.
//
// Threads: reads the tree on any thread that may run it (nothing changes a
// tree that runs).

#include "scripting/engine/nodes/Statement.h"

namespace vantor::ReleaseCheck
{

// True when nothing below node, node included, stores, declares or calls.
bool releasesNothing (VantorJavascriptEngine::RootObject::Statement& node) noexcept;

} // namespace vantor::ReleaseCheck
