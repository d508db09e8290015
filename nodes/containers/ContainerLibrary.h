#pragma once

// The container types of the "container" library, entered into its
// single-voice list (the library answers polyphonic networks from it too)
// in the library's fixed order of its 28 types: chain, split, multi,
// modchain, midichain, frame1_block, frame2_block, framex_block,
// oversample2x ... oversample16x, oversample, fix8_block ... fix256_block,
// fix_blockx, dynamic_blocksize, offline, repitch, clone, no_midi,
// soft_bypass, sidechain, branch.
//
// Threads: while the network builds its libraries.

namespace nodalis
{

class NodeFactory;

void registerContainerTypes (NodeFactory& factory);

} // namespace nodalis
