#pragma once

// The container types of the "container" library, entered into its
// single-voice list (the library answers polyphonic networks from it too)
// in the library's fixed order: chain, split, multi, modchain, midichain,
// framex_block, fix8_block ... fix256_block, fix_blockx, dynamic_blocksize,
// offline, repitch, clone, no_midi, soft_bypass, sidechain, branch (the
// fixed-channel frame and oversampling containers take their places between
// them as they are added).
//
// Threads: while the network builds its libraries.

namespace nodalis
{

class NodeFactory;

void registerContainerTypes (NodeFactory& factory);

} // namespace nodalis
