#pragma once

// The cyclic-reference check. Script values are reference counted, so a
// script that stores an object inside itself (directly or through a chain of
// objects and arrays) keeps it alive for ever. The check walks everything a
// compiled script can reach from its root object (root variables, the
// constants and register variables of every namespace, and what objects that
// take part in the check hold), records every parent-to-descendant pair it
// meets and stops at the first value found inside itself, with the text
// "Reference: " + first name + " -> " + the way back (a root variable a
// whose property self holds a gives "Reference: a -> a.self.self").
//
// Use: arm the root (armCycleCheck; the root's execute does this after
// parsing while its cycle-check request is set), make a CycleCheckState with
// the worker that runs the check and call the root's walkReferences with it.
// True with an empty resultText: no cycle; false with a resultText: a cycle;
// false with overflow set: the values nest deeper than maxDepth; false with
// neither: the worker asked the check to stop. The walks show what they check
// on the worker's status line ("Checking root variables", "Checking root
// namespace", "Checking namespace <id>"), report the share of namespaces done
// as its progress (never written without other namespaces) and poll its stop
// request after every value they check and every nested walk (checkValue
// also polls between the members of one value, so a large object does not
// hold a stop up).
//
// Threads: one state per check, used on the worker's thread only; the check
// reads script values without locking, so no script may run meanwhile (the
// task that starts it makes sure of that).

#include "scripting/engine/BackgroundWorker.h"
#include "scripting/engine/VantorJavascriptEngine.h"

namespace vantor
{

class VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState
{
public:
    // That parent holds that child; the description names the way.
    struct ReferenceLink
    {
        ReferenceLink() = default;
        ReferenceLink (const juce::var& parent, const juce::Identifier& parentName, const juce::var& child, const juce::Identifier& childName);

        // Both values void and both names empty.
        bool isEmpty() const noexcept;

        // Not empty and the child is the parent itself.
        bool isCycle() const noexcept;

        // The same parent and the same child.
        bool operator== (const ReferenceLink& other) const noexcept;

        juce::var parent, child;
        juce::Identifier parentName, childName;
        juce::String description;
    };

    static constexpr int maxDepth = 200;

    // worker, when given, gets the status texts and the progress and is
    // asked whether to stop; it outlives the check.
    explicit CycleCheckState (BackgroundWorker* worker = nullptr) noexcept;

    // Whether the worker asked the check to stop (never without a worker).
    bool shouldStop() const;

    // Passed on to the worker, when there is one.
    void showStatusMessage (const juce::String& message) const;
    void setProgress (double newProgress) const noexcept;

    // The outcome as one line for the console, given what the root's walk
    // returned: the cycle's text, the depth limit, the stop, or that no cycle
    // was found among the values checked.
    juce::String getOutcomeText (bool walkPassed) const;

    // Walks one value reached under the path id; false ends the check.
    bool checkValue (const juce::var& value, const juce::Identifier& id);

    // Records that parent holds child, together with every ancestor of parent
    // found so far; false (and the cycle's text) when child is one of them.
    bool recordLink (const juce::var& parent, const juce::Identifier& parentName, const juce::var& child, const juce::Identifier& childName);

    // Whether a value is worth walking: an object taking part in the check, a
    // script object or an array holding an object or an array.
    static bool mayHoldReferences (const juce::var& value);

    bool containsLink (const ReferenceLink& link) const noexcept;

    // The same array storage, the same object or equal plain values.
    static bool isSameReference (const juce::var& a, const juce::var& b) noexcept;

    BackgroundWorker* const worker;
    juce::Array<ReferenceLink> links;
    juce::String resultText;
    int examinedCount = 0;
    int depth = 0;
    bool overflow = false;
};

} // namespace vantor
