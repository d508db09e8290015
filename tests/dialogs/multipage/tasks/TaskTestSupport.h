#pragma once

// Fixtures of the background task tests: a dialog on its own state whose
// pages hold task elements, run under the pumped message loop; a probe task
// whose work the test holds, releases and decides; scratch folders below
// the test home.

#include "dialogs/multipage/tasks/BackgroundTask.h"
#include "tests/dialogs/multipage/ActionTestSupport.h"

#include <atomic>

namespace vantor::multipage::test
{

using factory::BackgroundTask;

// A task that counts its runs, waits while `hold` is set (polling the exit
// flag) and then ends as its "Outcome" says: "fail", "throw", "abort" or
// success; "Progress" is written before the hold.
struct ProbeTask : public factory::BackgroundTask
{
    ProbeTask (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
    {
        setTask (work);
    }

    static const juce::Identifier& getStaticId()
    {
        static const juce::Identifier typeId ("ProbeTask");
        return typeId;
    }

    juce::String getDescription() const override { return "probe task"; }

    static juce::Result work (WaitJob& job)
    {
        runs.fetch_add (1);
        runOrder.add (job.getProperty ("Name").toString());

        if (job.getProperty ("Progress").isDouble())
            job.setProgress ((double) job.getProperty ("Progress"));

        if (job.getProperty ("Message").toString().isNotEmpty())
            job.setMessage (job.getProperty ("Message").toString());

        while (hold.load())
            if (! job.waitOnThread (5))
                return juce::Result::fail ("Aborted");

        const auto outcome = job.getProperty ("Outcome").toString();

        if (outcome == "fail")
            return juce::Result::fail ("probe failed");

        if (outcome == "throw")
            throw juce::Result::fail ("probe threw");

        if (outcome == "abort")
            return job.abort ("probe aborted");

        return juce::Result::ok();
    }

    struct Order
    {
        void add (const juce::String& s) { const juce::ScopedLock sl (lock); names.add (s); }
        juce::String joined() const { const juce::ScopedLock sl (lock); return names.joinIntoString (","); }
        void clear() { const juce::ScopedLock sl (lock); names.clear(); }
        juce::CriticalSection lock;
        juce::StringArray names;
    };

    static inline std::atomic<int> runs { 0 };
    static inline std::atomic<bool> hold { false };
    static inline Order runOrder;
};

// Every task element below the component, depth first.
inline juce::Array<BackgroundTask*> taskElements (juce::Component& root)
{
    juce::Array<BackgroundTask*> found;

    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (auto* t = dynamic_cast<BackgroundTask*> (&c))
            found.add (t);

        for (auto* child : c.getChildren())
            walk (*child);
    };

    walk (root);
    return found;
}

inline bool isShown (simple_css::FlexboxComponent& parent, juce::Component& child)
{
    auto& v = parent.getChildVisibility (&child);
    return v.forceVisible && ! v.forceHidden;
}

inline bool hasClass (juce::Component& c, const juce::String& name)
{
    for (auto& s : simple_css::FlexboxComponent::getClassSelectors (c))
        if (s.toString() == "." + name)
            return true;

    return false;
}

// A dialog on its own state; each page a "List" of the descriptions (or of
// probe tasks, added with probe()). A window-less dialog: its help popups
// sit in it.
struct TaskDialog
{
    explicit TaskDialog (const juce::String& descriptionJson = "{}", const juce::File& root = vantor::test::testHome())
        : description (json (descriptionJson)),
          state (makeState (description, root)),
          log (*state, false),
          dialog (std::make_unique<Dialog> (description, *state))
    {
        dialog->setSize (640, 420);

        // The pages come from the test (a description without "Children"
        // gets one empty list).
        dialog->getPageInfos().clear();
        ProbeTask::runs = 0;
        ProbeTask::hold = false;
        ProbeTask::runOrder.clear();
    }

    ~TaskDialog()
    {
        ProbeTask::hold = false;
        dialog.reset();
        state->stopJobs();
    }

    // A new page of the descriptions (objects with "Type", or probes).
    Dialog::PageInfo& addPage()
    {
        auto page = Factory().createPageInfo (json (R"({"Type": "List"})"));
        dialog->getPageInfos().add (page);
        return *page;
    }

    Dialog::PageInfo& addTask (Dialog::PageInfo& page, const juce::var& taskDescription)
    {
        auto info = Factory().createPageInfo (taskDescription);
        EXPECT_NE (info, nullptr);
        page.childItems.add (info);
        return *info;
    }

    Dialog::PageInfo& probe (Dialog::PageInfo& page, const juce::String& propertiesJson = "{}")
    {
        auto& child = page.addChild<ProbeTask>();

        const auto properties = json (propertiesJson);

        if (auto* o = properties.getDynamicObject())
            for (auto& p : o->getProperties())
                child[p.name] = p.value;

        return child;
    }

    void show() { dialog->showFirstPage(); dialog->resized(); }

    BackgroundTask* task (int index = 0) const { return taskElements (*dialog)[index]; }

    // Waits until the job thread has ended its pass and the posted calls
    // have arrived.
    bool settle (int timeoutMs = 20000)
    {
        const bool ended = vantor::test::pumpUntil ([&] { return ! state->isThreadRunning() && state->getCurrentJob() == nullptr; }, timeoutMs);
        vantor::test::pumpFor (60);
        return ended;
    }

    // The last "ERROR: " text of the log (without the prefix).
    juce::String lastError() const
    {
        auto lines = linesStartingWith (log, "ERROR: ");
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1].fromFirstOccurrenceOf ("ERROR: ", false, false);
    }

    juce::String helpText (int index = 0) const
    {
        auto* t = task (index);
        return t != nullptr && t->getHelpPopup() != nullptr ? t->getHelpPopup()->getText() : juce::String();
    }

    juce::var description;
    State::Ptr state;
    LogCollector log;
    std::unique_ptr<Dialog> dialog;
};

// Runs one task description on a page of its own and waits for its end: ok,
// or the failure's text.
inline juce::Result runTask (TaskDialog& t, const juce::var& taskDescription, int timeoutMs = 30000)
{
    t.addTask (t.addPage(), taskDescription);
    t.show();

    auto* task = t.task();

    if (task == nullptr)
        return juce::Result::fail ("no task element");

    const bool ended = vantor::test::pumpUntil ([&] { return task->isFinished() || (task->getJob().hasFailed && ! t.state->isThreadRunning()); },
                                                timeoutMs);
    t.settle();

    if (! ended)
        return juce::Result::fail ("the task did not end in time");

    if (task->isFinished())
        return juce::Result::ok();

    return juce::Result::fail (t.lastError());
}

inline juce::Result runTask (TaskDialog& t, const juce::String& taskJson, int timeoutMs = 30000)
{
    return runTask (t, json (taskJson), timeoutMs);
}

inline juce::Result runTask (TaskDialog& t, const char* taskJson, int timeoutMs = 30000)
{
    return runTask (t, json (juce::String (taskJson)), timeoutMs);
}

// A description with "$name"-free paths written in.
inline juce::String pathText (const juce::File& f)
{
    return f.getFullPathName().replace ("\\", "\\\\");
}

} // namespace vantor::multipage::test
