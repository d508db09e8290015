#pragma once

// nodalis::dll::FactoryBase: what a host of compiled node networks asks of
// the code that carries them. It lists the networks by identifier (count,
// then identifier by index, in its own order), fills an opaque node with the
// network at an index (its callbacks, object, parameter list, data object
// counts, channel count and flags; false when it cannot) and empties such a
// node again before the host deletes it.
//
// This product compiles no networks in and makes no factory: the hosting
// modules (modules/hardcoded) hold theirs through an owning pointer that
// stays null, and a null factory lists nothing. Tests hand a module a
// factory of their own to run its network paths.
//
// The project library ("project." nodes, vantor::FrontendHostFactory) asks
// the same interface two more things per entry: its wrapper kind (1: a node
// with a modulation output) and its stored-network record (the Base64 text
// of a stored network, empty for a compiled node, and whether that network
// has a modulation output). Both default to a compiled plain node.
//
// Threads: the thread that chooses the network (message, script or loading
// thread), never the audio thread.

#include <juce_core/juce_core.h>

namespace nodalis
{

class OpaqueNode;

namespace dll
{

class FactoryBase
{
public:
    virtual ~FactoryBase() = default;

    virtual int getNumNodes() const = 0;

    // The identifier at the index (empty outside 0 ... getNumNodes() - 1).
    virtual juce::String getId (int index) const = 0;

    // Fills the node with the network at the index; polyphonicIfPossible
    // asks for its polyphonic form where it has one.
    virtual bool initOpaqueNode (OpaqueNode* node, int index, bool polyphonicIfPossible) = 0;

    // Destroys what initOpaqueNode built into the node.
    virtual void deinitOpaqueNode (OpaqueNode* node) = 0;

    // What the project library builds for an entry.
    struct StoredNetwork
    {
        // Base64 of a zstd frame (no dictionary) holding a binary "Network"
        // tree; empty for a compiled node.
        juce::String text;
        bool hasModulationOutput = false;
    };

    // 1: the compiled node has a modulation output; anything else: none.
    virtual int getWrapperType (int /*index*/) const { return 0; }

    // The record of the entry (an empty record outside the entries).
    virtual StoredNetwork getStoredNetwork (int /*index*/) const { return {}; }
};

} // namespace dll
} // namespace nodalis
