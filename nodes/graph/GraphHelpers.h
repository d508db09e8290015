#pragma once

// What the node graph's panels and editors ask of the network tree and of
// the instrument's module tree.
//
// unfoldParentsOfTarget: before the graph shows the node a connection
// targets ("Show target"), the node's tree and then each of its ancestors
// are visited from the node upwards. Trees that are no "Node" (the
// "Nodes", "Parameters" and "Connections" lists between them) are passed
// over; a folded "Node" tree is unfolded ("Folded" false) through the undo
// manager, one undoable action each (none without an undo manager: pass
// the network's, which is null while undo is off or an undo runs). The
// walk ends at the first "Node" tree whose "Locked" is true, the innermost
// locked container, which the graph then shows as its root and which is
// returned; trees above it stay as they were. Without a locked container
// every folded node up to the root is unfolded and the result is invalid.
//
// ScriptProcessorCollection: the modules of a subtree that are script
// processors (vantor::ProcessorWithScriptingContent), the start module
// first, then each child's subtree in child order, depth first, held by
// weak reference; collected under the controller's iterator lock while the
// tree is live. Its getNextProcessor returns the next listed module that
// still exists, skipping deleted ones, and null at the end.
// getScriptProcessorIds: their ids in that order, the list of script
// processors a node-graph panel offers.
//
// Threads: unfoldParentsOfTarget on the thread that edits the network tree
// (the message thread for the graph). The collection on any thread that
// may read the module tree, never the audio thread (it may wait for the
// iterator lock and allocates).

#include "core/tree/ProcessorHelpers.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{
class ProcessorWithScriptingContent;
}

namespace nodalis::GraphHelpers
{

juce::ValueTree unfoldParentsOfTarget (const juce::ValueTree& targetNodeTree, juce::UndoManager* undoManager);

using ScriptProcessorCollection = vantor::ProcessorIterator<vantor::ProcessorWithScriptingContent>;

juce::StringArray getScriptProcessorIds (vantor::Processor* root);

} // namespace nodalis::GraphHelpers
