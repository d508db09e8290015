#pragma once

// Modules made at run time by type id, and the unique ids they get.
//
// createAndAddProcessor: creates a module through the factory of a chain of
// an existing module and appends it to that chain. The chain is the child
// module at chainIndex of the parent (-1: the parent itself); it must be a
// Chain whose factory lists the type id, else nothing is created and the
// result is null. A sound generator made outside a synth group's chain gets
// its default modules (the "DefaultEnvelope" of ModulatorSynth). The chain's
// handler owns the new module; the caller gets a plain pointer. The module
// is made with the id given (the type id when none is), then it and the
// modules inside it get ids unique in the tree (makeIdsUnique): an id taken
// anywhere else in the tree comes back renamed.
//
// createProcessorForChain: only the creation step of the above, for a caller
// that adds the module itself (or hands it to another thread to add): the
// module made through the chain's factory, with its default modules, owned
// by the caller; null when the factory lacks the type.
//
// makeIdsUnique: a module whose id another module of the tree (the
// controller's root chain, or the topmost ancestor when there is none)
// already carries is renamed to its base name (Processor::getBaseName)
// followed by the first number, counting up from the number of same-named
// modules, that no module of the tree carries. A synth chain or synth group
// then does the same for each of its child sound generators, down the tree;
// any other module renames the modules directly inside each of its chains
// (one level).
//
// Threads: the thread that builds or changes the module tree (message,
// script or sample-loading thread), never the audio thread; the chain
// handler's add takes the locks the tree needs.

#include "core/tree/Processor.h"

namespace vantor
{

class Chain;

Processor* createAndAddProcessor (Processor* parent, const juce::Identifier& typeId, int chainIndex = -1,
                                  const juce::String& id = {});

Processor* createProcessorForChain (Chain& chain, const juce::Identifier& typeId, const juce::String& id);

void makeIdsUnique (Processor* p);

} // namespace vantor
