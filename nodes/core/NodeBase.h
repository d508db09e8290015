#pragma once

// The small bases that built-in node objects derive from, and the error
// record with which a node type refuses a configuration.
//
// - mothernode: root of every node object (virtual destructor, weakly
//   referenceable).
// - polyphonic_base: marks a polyphonic node type; its constructor records
//   the node id under "IsPolyphonic" in the node-type registry.
// - ParameterHolder: a node object that declares parameters
//   (createParameters, empty by default).
// - VantorDspBase: simple processing nodes (gain, encoders, reverb, delay,
//   wrappers); initialise gets the owning node.
// - Error: {code, actual, expected}; Error::throwError throws it. The
//   network catches it, records it as the node's error and shows the text of
//   the code.
//
// Built-in node types are class templates instantiated for 256 voices and
// for 1 voice (see PerVoiceData.h); both carry the same node id.
//
// Threads: construction and destruction where nodes are built (message or
// loading thread); polyphonic_base's constructor uses the node-type registry
// (allocates). The rest holds no state of its own.

#include "nodes/core/ParameterRange.h"

namespace nodalis
{

class NodeBase;

struct mothernode
{
    virtual ~mothernode();

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (mothernode)
};

struct polyphonic_base
{
    explicit polyphonic_base (const juce::Identifier& nodeId);
    virtual ~polyphonic_base();
};

struct ParameterHolder
{
    virtual ~ParameterHolder();

    // Appends the node's parameter declarations (in index order).
    virtual void createParameters (ParameterDataList& data);
};

struct VantorDspBase : public ParameterHolder
{
    // Called once the node object sits in its node.
    virtual void initialise (NodeBase* n);
};

struct Error
{
    int code = 0;
    int actual = 0;
    int expected = 0;

    [[noreturn]] static void throwError (int code, int actual = 0, int expected = 0);
};

} // namespace nodalis
