#pragma once

// Fixtures of the dialog-state tests: jobs that record their runs, a dialog
// with no window, a listener that collects the event log.

#include "dialogs/multipage/State.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vantor::multipage::test
{

// The names of the jobs that ran, in order, from any thread.
struct RunRecord
{
    void add (const juce::String& name)
    {
        const juce::ScopedLock sl (lock);
        names.add (name);
    }

    juce::String joined() const
    {
        const juce::ScopedLock sl (lock);
        return names.joinIntoString (",");
    }

    juce::CriticalSection lock;
    juce::StringArray names;
};

// A job that records its run and answers its set result (or throws it).
struct RecordingJob : public Job
{
    RecordingJob (State& s, RunRecord& r, const juce::String& name, const juce::var& info = {})
        : Job (s, info), record (r), jobName (name) {}

    juce::Result run() override
    {
        record.add (jobName);

        if (onRun)
            onRun (*this);

        if (throwResult)
            throw result;

        return result;
    }

    RunRecord& record;
    const juce::String jobName;
    juce::Result result = juce::Result::ok();
    bool throwResult = false;
    std::function<void (RecordingJob&)> onRun;
};

inline juce::var makeInfo (const juce::String& id)
{
    auto* o = new juce::DynamicObject();
    juce::var v (o);

    if (id.isNotEmpty())
        o->setProperty ("ID", id);

    return v;
}

// A dialog of an empty description, shown in no window, that counts what
// the state asks of it (its navigation only counts).
struct DialogStub : public Dialog
{
    explicit DialogStub (State& s) : Dialog (juce::var (new juce::DynamicObject()), s) {}

    bool navigate (bool forward) override
    {
        forward ? ++forwardMoves : ++backMoves;
        return false;
    }

    void repaintDialog() override { ++repaints; }

    int forwardMoves = 0;
    int backMoves = 0;
    int repaints = 0;
};

// Collects every delivered message with the thread it arrived on.
struct LogCollector
{
    explicit LogCollector (State& s, bool sendLast = false)
    {
        s.getEventLog().addListener (*this, [] (LogCollector& c, MessageType t, juce::String text)
        {
            c.onMessageThread = c.onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            c.types.add ((int) t);
            c.texts.add (text);
        }, sendLast);
    }

    juce::Array<int> types;
    juce::StringArray texts;
    bool onMessageThread = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LogCollector)
};

inline State::Ptr makeState (const juce::var& description = {}, const juce::File& root = {})
{
    return new State (description.isVoid() ? juce::var (new juce::DynamicObject()) : description, root);
}

} // namespace vantor::multipage::test
