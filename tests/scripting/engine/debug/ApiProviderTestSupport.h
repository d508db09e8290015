/*
 * Answers the debug interfaces from public fields, so a test fills a list and then sees what the
 * code under test makes of it. The holder owns the provider, whose array keeps a reference to each
 * entry; an entry owns its object and shares its children. Nothing here takes a lock, so tests
 * with several threads have to use the holder's.
 */
#pragma once

// A provider with a plain list of entries, a holder around it, and entries
// and objects whose every answer a test sets.

#include "scripting/engine/debug/ApiProviderBase.h"

#include <atomic>
#include <memory>

namespace vantor::test
{

struct NamedObject : public DebugableObjectBase
{
    NamedObject (const juce::String& cls, const juce::String& instance, bool hidden = false)
        : className (cls), instanceName (instance), hiddenFromApi (hidden)
    {
    }

    juce::Identifier getObjectClassName() const override { return className; }
    juce::String getInstanceName() const override { return instanceName; }
    // The same for every object, whatever its class name, so hover texts in the tests start with
    // "Knob".
    juce::String getTypeText() const override { return "Knob"; }
    juce::String getValueText() const override { return valueText; }
    bool isHiddenFromApi() const override { return hiddenFromApi; }

    juce::String className, instanceName, valueText;
    bool hiddenFromApi;
};

// An entry that owns its object (may have none) and has child entries.
struct OwningEntry : public DebugInformationBase
{
    using Ptr = juce::ReferenceCountedObjectPtr<OwningEntry>;

    OwningEntry (const juce::String& lookup, std::unique_ptr<DebugableObjectBase> o = {})
        : lookupName (lookup), object (std::move (o))
    {
    }

    juce::String getLookupName() const override { return lookupName; }
    DebugableObjectBase* getObject() const override { return object.get(); }
    int getNumChildren() const override { return children.size(); }
    // An index out of range gives a null pointer.
    DebugInformationBase::Ptr getChild (int index) override { return children[index].get(); }

    const juce::String lookupName;
    std::unique_ptr<DebugableObjectBase> object;
    juce::ReferenceCountedArray<OwningEntry> children;
};

struct ListProvider : public ApiProviderBase
{
    int getNumDebugObjects() const override
    {
        // Atomic because readers on several threads may ask at the same time; relaxed because the
        // count orders nothing else.
        timesCounted.fetch_add (1, std::memory_order_relaxed);
        return entries.size();
    }

    DebugInformationBase::Ptr getDebugInformation (int index) override { return entries[index]; }

    juce::ReferenceCountedArray<DebugInformationBase> entries;
    mutable std::atomic<int> timesCounted { 0 };
};

struct ListHolder : public ApiProviderBase::Holder
{
    // Points into the holder, so it is valid only while the holder lives.
    ApiProviderBase* getProviderBase() override { return &provider; }

    ListProvider provider;
};

} // namespace vantor::test
