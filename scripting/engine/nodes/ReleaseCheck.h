#pragma once

// Whether running a subtree may let go of a value held anywhere but in the
// values it makes itself: a tree of reads of names, constants, registers and
// callback values, literals, the arithmetic, comparison and logical
// operators, conditionals, blocks, ifs and returns stores nothing and calls
// nothing, so whatever a caller holds stays held while it runs. Every other
// node (calls, assignments, declarations, loops, member and element reads)
// counts as one that may.
//
// Such a tree sees the scope object of the call that runs it only through
// the names it reads there: readsNamesOf tells whether it reads one of the
// names the object holds ("this" and the parameters) by name, other than
// through a ParameterName of that parameter's place (which a call run on a
// frame serves).
//
// Threads: reads the tree on any thread that may run it (nothing changes a
// tree that runs).

#include "scripting/engine/nodes/Statement.h"

#include <vector>

namespace vantor::ReleaseCheck
{

// True when nothing below node, node included, stores, declares or calls.
bool releasesNothing (VantorJavascriptEngine::RootObject::Statement& node) noexcept;

// The same where the nodes that alsoReadOnly answers true for count among
// the reads too (a caller's own read nodes, such as an inline function's
// parameters).
bool releasesNothing (VantorJavascriptEngine::RootObject::Statement& node,
                      bool (*alsoReadOnly) (const VantorJavascriptEngine::RootObject::Statement&, const void* context),
                      const void* context) noexcept;

// True when a node below node, node included, is an UnqualifiedName (of
// that exact class) reading one of names, or a ParameterName whose name
// is not the one names holds at its place (names: "this", then the
// parameters in order); true too for a tree deeper than the walk goes.
bool readsNamesOf (VantorJavascriptEngine::RootObject::Statement& node, const std::vector<juce::Identifier>& names) noexcept;

} // namespace vantor::ReleaseCheck
