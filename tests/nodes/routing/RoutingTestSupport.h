#pragma once

// Fixtures of the routing manager's tests: a cable target that records
// what it receives (into its own list and a shared order log), a node that
// does nothing (senders and receivers of signal slots) and an error handler
// that collects texts from any thread.

#include "nodes/routing/GlobalRoutingManager.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace nodalis::routing::test
{

struct RecordingTarget : public GlobalRoutingManager::CableTargetBase
{
    explicit RecordingTarget (const juce::String& name_, juce::StringArray* orderLog_ = nullptr)
        : name (name_), orderLog (orderLog_)
    {
    }

    void sendValue (double v) override
    {
        values.push_back (v);

        if (orderLog != nullptr)
            orderLog->add (name);
    }

    juce::Path getTargetIcon() const override { return {}; }
    juce::String getTargetId() const override { return name; }

    const juce::String name;
    juce::StringArray* orderLog;
    std::vector<double> values;
};

struct SilentNode : public NodeBase
{
    explicit SilentNode (const juce::String& id)
        : NodeBase (nullptr, juce::ValueTree ("Node").setProperty ("ID", id, nullptr))
    {
    }

    void process (ProcessData&) override {}
    void processFrame (FrameData&) override {}
    void reset() override {}
};

struct CollectingErrorHandler : public vantor::WeakErrorHandler
{
    void handleErrorMessage (const juce::String& error) override
    {
        const juce::ScopedLock sl (lock);
        errors.add (error);
    }

    juce::StringArray getErrors() const
    {
        const juce::ScopedLock sl (lock);
        return errors;
    }

    bool contains (const juce::String& text) const
    {
        const juce::ScopedLock sl (lock);

        for (const auto& e : errors)
            if (e.contains (text))
                return true;

        return false;
    }

    juce::CriticalSection lock;
    juce::StringArray errors;
};

inline GlobalRoutingManager::Cable& asCable (const GlobalRoutingManager::SlotBase::Ptr& s)
{
    return *dynamic_cast<GlobalRoutingManager::Cable*> (s.get());
}

inline GlobalRoutingManager::Signal& asSignal (const GlobalRoutingManager::SlotBase::Ptr& s)
{
    return *dynamic_cast<GlobalRoutingManager::Signal*> (s.get());
}

} // namespace nodalis::routing::test
