#pragma once

// parameter::dynamic_base: the reference-counted callback target through
// which a value reaches a node's processing object: a plain setter (object
// and function, ParameterData::Callback), a value range and the last value
// received. Node parameters hold one as their callback (Parameter, in
// NodeParameter.h); connection chains, holders and the dynamic bypass
// target derive from it (nodes/instances/ParameterHolder.h,
// NodeBase::DynamicBypassParameter).
//
// createChain turns a connections tree ("ModulationTargets", an output's
// "Connections" below "SwitchTargets", a macro parameter's "Connections")
// into the one callback object that the source calls: the target's own
// callback when one connection needs no conversion, else a chain that fans
// the value out (converting it into each target's range when scaled). Any
// unresolved target (a node or parameter that does not exist, a parameter
// without a callback, a bypass connection to a node that is no soft-bypass
// container, which records error 17 on that node) gives null: the source
// then drives nothing until the next rebuild.
//
// Every value reaches a node's setter through call: a value that is no
// finite number never does, whatever sent it (a script, a connection, a
// stored tree).
//
// Threads: call and getDisplayValue from any thread (the audio thread
// included): no lock, no allocation; the last value is an atomic. The range
// is written by updateRange on the thread that edits the network (which
// waits for the readers of the slot it writes) and read from the other slot
// without waiting. createChain runs on the
// thread that edits the network tree.

#include "nodes/core/ParameterRange.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <atomic>

namespace nodalis
{

class NodeBase;

namespace parameter
{

struct dynamic_base : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<dynamic_base>;

    // No setter; range 0..1, interval 0, skew 1, not inverted.
    dynamic_base() noexcept;

    // The setter of a declared parameter.
    explicit dynamic_base (const ParameterData::Callback& setter) noexcept;

    ~dynamic_base() override;

    // A value that is no finite number is ignored (the last value and the
    // setter's object stay as they are); others are stored as the last
    // value and handed to the setter when it has an object and a function.
    virtual void call (double value);

    // The last value.
    virtual double getDisplayValue() const;

    // A copy of the range carrying the pass-through flag.
    virtual ParameterRange getRange() const;

    // Reads the range from the tree ("MinValue", "MaxValue", "StepSize",
    // "SkewFactor"; a backwards range is inverted); pass-through when it is
    // 0..1 with skew 1, not inverted.
    virtual void updateRange (const juce::ValueTree& rangeTree);

    // Writes the last value without calling anything.
    void setDisplayValue (double value) noexcept { lastValue.store (value, std::memory_order_relaxed); }

    const ParameterData::Callback& getSetter() const noexcept { return setter; }

protected:
    ParameterData::Callback setter;
    std::atomic<double> lastValue { 0.0 };

private:
    // The range in two slots: getRange reads the active one without
    // waiting (counted in that slot's readers, and read again when the
    // slots flipped meanwhile); updateRange, serialised by rangeLock, writes
    // the other slot once no reader is counted in it and makes it active.
    struct RangeSlot
    {
        ParameterRange range;
        bool passThrough = false;
    };

    vantor::BusySpinLock rangeLock;
    RangeSlot rangeSlots[2];
    std::atomic<int> activeRange { 0 };
    mutable std::atomic<int> rangeReaders[2] { { 0 }, { 0 } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
    JUCE_DECLARE_NON_COPYABLE (dynamic_base)
};

} // namespace parameter

// The callback object for the connections tree of a source node (see the
// header comment). scaled: convert into each target's range (macro
// parameters and multi-output slots always; a modulation output when its
// output is normalised).
parameter::dynamic_base::Ptr createChain (NodeBase* node, const juce::ValueTree& connectionsTree, bool scaled);

} // namespace nodalis
