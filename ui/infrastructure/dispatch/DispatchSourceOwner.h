#pragma once

// dispatch::SourceOwner: the interface of an object that owns a dispatch
// source and publishes its changes through it. It is all the dispatch system
// needs of a notifying object: a source keeps a pointer to its owner so that
// listeners can get from the source of a change back to the object that
// changed (by a dynamic cast to the owner's own class).
//
// The module base (vantor::Processor, core/tree/Processor.h) implements it:
// every module owns a dispatch::library::Processor source
// (ui/infrastructure/dispatch/ProcessorDispatch.h) created with the main controller's
// "modules" source manager, the module itself as owner and the module's id
// as dispatch id; it sizes the attribute senders with setNumAttributes once
// its parameters are known, and announces name, colour, bypass and attribute
// changes through that source.
//
// Threads: no operations of its own.

namespace vantor::dispatch
{

class SourceOwner
{
public:
    virtual ~SourceOwner() = default;
};

// The interface of objects that own dispatch listeners.
class ListenerOwner
{
public:
    virtual ~ListenerOwner() = default;
};

} // namespace vantor::dispatch
