#pragma once

// Callback: one script callback a script processor announces (onNoteOn,
// onControl, ...): its name, up to four parameters (names filled by the
// parser, values undefined until the first run, written before each run and
// reset to void after it), its local variables in declaration order, its
// body once the script defines it, and its time budget (the duration of one
// audio block in milliseconds: given at registration, read again from the
// processor before each run, see VantorJavascriptEngine::
// setCallbackBudgetSource); the debugger shows the duration of the last run
// as a share of that budget. A callback is defined
// while its body holds at least one statement (modifiers alone do not
// count); the engine runs only defined callbacks.
//
// Debug face: class name the bare name, shown as "onNoteOn()", type
// "Callback"; one child entry per parameter, then one per local variable,
// named "%PARENT%.<name>" and read live through a weak reference to the
// callback (void once it is gone).
//
// Threads: registered and filled on the compiling thread; its values are
// written and read by the thread that runs the callback. The debug entries
// read them without a lock (the script's debug lock guards only the list of
// entries), so a reader must not ask for value texts while the callback may
// run. The parameter value slots keep their addresses for the callback's
// life (nodes point at them).

#include "scripting/engine/JavascriptNamespace.h"

#include <atomic>
#include <chrono>

namespace vantor
{

class VantorJavascriptEngine::RootObject::Callback : public juce::DynamicObject,
                                                     public DebugableObject,
                                                     public LocalScopeCreator
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Callback>;

    static constexpr int maxParameters = 4;

    Callback (const juce::Identifier& callbackName, int numParameters, double bufferTime);
    ~Callback() override;

    const juce::Identifier& getName() const noexcept { return name; }
    int getNumParameters() const noexcept { return numParameters; }

    // The time budget in milliseconds (0: none known). Set by the thread
    // that runs the callback, read by the debugger's readers.
    double getBudget() const noexcept { return bufferTime.load (std::memory_order_relaxed); }
    void setBudget (double milliseconds) noexcept { bufferTime.store (milliseconds, std::memory_order_relaxed); }

    // Takes the body (the previous one is destroyed); defined while it holds
    // a statement.
    void setStatements (std::unique_ptr<BlockStatement> newBody);
    BlockStatement* getStatements() const noexcept { return body.get(); }
    bool isDefined() const noexcept { return defined; }

    // Whether the engine runs the body now (the parser gives a running
    // callback no new body: exec in the body may declare it).
    bool isRunning() const noexcept { return runningCalls.load() > 0; }

    // Marks the callback as running for its life and then records how long
    // it lived as the callback's run time (also when an error ends the run).
    // Neither allocates nor waits: the audio thread runs callbacks in it.
    struct ScopedRun
    {
        explicit ScopedRun (Callback& c) noexcept : ScopedRun (c, std::chrono::steady_clock::now()) {}

        // A run that started at startTime (a reading of the clock the
        // caller made for its deadline as well).
        ScopedRun (Callback& c, std::chrono::steady_clock::time_point startTime) noexcept : callback (c), start (startTime)
        {
            ++callback.runningCalls;
        }

        ~ScopedRun()
        {
            // A clock finer than JUCE's microsecond ticks: a short run takes
            // less than one of them.
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            callback.runTime.store (elapsed.count(), std::memory_order_relaxed);
            --callback.runningCalls;
        }

        Callback& callback;
        const std::chrono::steady_clock::time_point start;
        JUCE_DECLARE_NON_COPYABLE (ScopedRun)
    };

    // The value slot of the parameter with that name, or null.
    juce::var* findParameterSlot (const juce::Identifier& parameterName) noexcept;

    // index is below maxParameters (the caller checks).
    void setParameterValue (int index, const juce::var& newValue);

    // Sets every local variable's value, then every parameter's value to
    // void; the names stay.
    void resetScopeValues();

    // The parameter and local values of a run, kept while a nested run of
    // the same callback uses the slots (a control's changed() inside
    // onControl) and put back when it ends.
    struct ScopeValues
    {
        juce::var parameters[maxParameters];
        juce::Array<juce::var> locals;
    };

    ScopeValues copyScopeValues() const;
    void restoreScopeValues (const ScopeValues& values);

    // A new object with one property per parameter (name and current value)
    // and then one per local variable; a local with a parameter's name
    // replaces it.
    juce::DynamicObject::Ptr createScopeObject() const;

    // A new object with "args" (an object with one property per parameter)
    // and "locals" (one per local variable): the scope a breakpoint hit in
    // the callback shows.
    juce::DynamicObject::Ptr createBreakpointScope() const;
    juce::DynamicObject::Ptr makeLocalScope() override { return createScopeObject(); }

    juce::Identifier getObjectClassName() const override { return name; }
    juce::String getDisplayName() const override { return name.toString() + "()"; }
    juce::String getTypeText() const override { return "Callback"; }

    // The recorded run time as a percentage of the budget, "12.50%".
    juce::String getValueText() const override;

    int getNumChildren() const override;
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

    juce::Identifier parameters[maxParameters];
    juce::var parameterValues[maxParameters];
    juce::NamedValueSet localProperties;

    // The duration of the last run in milliseconds (0 before the first):
    // written by the thread that ran it, read by the debugger's readers.
    std::atomic<double> runTime { 0.0 };

private:
    std::unique_ptr<BlockStatement> body;
    const juce::Identifier name;
    const int numParameters;
    std::atomic<double> bufferTime;
    bool defined = false;
    std::atomic<int> runningCalls { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Callback)
    JUCE_DECLARE_NON_COPYABLE (Callback)
};

} // namespace vantor
