#pragma once

// OptionalOstrinSource: the base of a node's logic that an Ostrin expression
// could stand in for, in a mode of the node's own (the timer's "Custom").
// This engine runs no Ostrin code: such a mode produces what its node's
// logic says without a source (the timer's "Custom" sends 0 at each tick),
// and the node type records "IsOptionalOstrinNode" in the node-type
// registry, so that a graph editor may offer an expression node in its
// place. What a source reports, in its slot order:
//   createTester   the test object of the source: an empty
//                  Tester<DummyCallbackHandler> (nothing to test without
//                  code);
//   initialise     binds the logic to its node (the logic's properties);
//   getEmptyText   the code template of a new expression (empty: none);
//   getClassId     the logic's class id ("timer");
//   isOptional     whether the node works without a source (true: its
//                  other modes need none).
// The source's code would be held by `code`, which stays empty.
//
// Threads: the queries answer constants from any thread; initialise runs
// where the node is built.

#include <juce_core/juce_core.h>

#include <memory>

namespace nodalis
{

class NodeBase;

struct OptionalOstrinSource
{
    // The callbacks a tester would call on the node under test: none.
    struct DummyCallbackHandler
    {
    };

    struct TesterBase
    {
        virtual ~TesterBase() = default;

        // The code the tester runs (none).
        virtual juce::String getCode() const { return {}; }
    };

    template <typename CallbackHandler>
    struct Tester : public TesterBase
    {
        CallbackHandler handler;
    };

    virtual ~OptionalOstrinSource() = default;

    virtual std::unique_ptr<TesterBase> createTester() const { return std::make_unique<Tester<DummyCallbackHandler>>(); }
    virtual void initialise (NodeBase* node) = 0;
    virtual juce::String getEmptyText() const { return {}; }
    virtual juce::Identifier getClassId() const = 0;
    virtual bool isOptional() const { return true; }

    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> code;
};

} // namespace nodalis
