#pragma once

// Four more background tasks (namespace multipage::factory):
// - CoallascatedTask ("CoallascatedTask"; the type id is kept as stored
//   descriptions write it): runs its "Children" (action descriptions, made
//   into hidden elements of its own) one after another in its one job. A
//   child is skipped when its "ID" names a value in the state that, as a
//   boolean, equals its "SkipIfTrue" (false when missing). A background
//   task child runs its work right in this job (its progress and messages
//   kept off the bar, its "Text" shown meanwhile) and its failure fails the
//   composite; any other action is performed while the job thread holds the
//   message-manager lock. A retry runs every child again. Without its
//   element on a shown page it fails "Task element not found".
// - CommandLineTask ("CommandLineTask"): starts the program of "Code" (as
//   written) with an argument list (platform::PipedProcess): the text is
//   split at blanks, a part in double quotes staying one argument, and the
//   program looked up along PATH. No shell reads it: pipes, redirections,
//   variables and other shell syntax are not supported. Standard output
//   and error are merged and logged (type 4); an exit code other than 0
//   fails with that output. The task ends with the program (one it left
//   running in the background is not waited for). A stop ends the program.
// - LambdaTask ("Lambda Task"): calls "Function" (a native function, or
//   the name of a state callback) with the value store as "this" and
//   stores its result under "ID" (an undefined result stores nothing).
// - DummyWait ("Dummy Wait"): "NumTodo" steps (0: 100) of "WaitTime" ms
//   (below 4: 30), failing after the pause of step "FailIndex" (0: never)
//   with a lost-connection text; for trying dialogs out.
//
// Threads: the tasks run on the dialog state's job thread (a lambda's
// function there too).

#include "dialogs/multipage/tasks/BackgroundTask.h"

namespace vantor::multipage::factory
{

class CoallascatedTask : public BackgroundTask
{
public:
    CoallascatedTask (Dialog& dialog, int width, const juce::var& description);
    ~CoallascatedTask() override;
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "CoallascatedTask"; }
    static juce::Result performTask (WaitJob& job);

    const juce::OwnedArray<Action>& getChildActions() const noexcept { return childActions; }

private:
    juce::OwnedArray<Action> childActions;
};

class CommandLineTask : public BackgroundTask
{
public:
    CommandLineTask (Dialog& dialog, int width, const juce::var& description);
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "CommandLineTask"; }
    static juce::Result performTask (WaitJob& job);

    // The arguments of a command text (see above).
    static juce::StringArray splitCommand (const juce::String& command);
};

class LambdaTask : public BackgroundTask
{
public:
    LambdaTask (Dialog& dialog, int width, const juce::var& description);
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "Lambda Task"; }
    static juce::Result performTask (WaitJob& job);
};

class DummyWait : public BackgroundTask
{
public:
    DummyWait (Dialog& dialog, int width, const juce::var& description);
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "Dummy Wait"; }
    static juce::Result performTask (WaitJob& job);

    static juce::String getLostConnectionText();
};

} // namespace vantor::multipage::factory
