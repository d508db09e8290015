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
// hold a stop up). A check
// also stops once its time limit has passed (timeLimitSeconds, one second
// unless the state is made with another): it runs with scripts held off (the
// script lock on the script thread pool), which it must not hold for long;
// false with timedOut set tells that.
//
// Threads: one state per check, used on the worker's thread only; the check
// reads script values without locking, so no script may run meanwhile (the
// task that starts it makes sure of that).

#include "scripting/engine/debug/BackgroundWorker.h"
#include "scripting/engine/VantorJavascriptEngine.h"

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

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
    static constexpr double defaultTimeLimitSeconds = 1.0;

    // worker, when given, gets the status texts and the progress and is
    // asked whether to stop; it outlives the check. The time limit runs
    // from here.
    explicit CycleCheckState (BackgroundWorker* worker = nullptr, double timeLimitSeconds = defaultTimeLimitSeconds) noexcept;

    // Whether the worker asked the check to stop (never without a worker)
    // or its time limit has passed (which sets timedOut).
    bool shouldStop() const;

    // Passed on to the worker, when there is one.
    void showStatusMessage (const juce::String& message) const;
    void setProgress (double newProgress) const noexcept;

    // The outcome as one line for the console, given what the root's walk
    // returned: the cycle's text, the depth limit, the time limit, the stop,
    // or that no cycle was found among the values checked.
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

    // Adds a link to the list and to its indexes.
    void addLink (const ReferenceLink& link);

    // The same array storage, the same object or equal plain values.
    static bool isSameReference (const juce::var& a, const juce::var& b) noexcept;

    BackgroundWorker* const worker;
    const double timeLimitSeconds;
    const double startMs;
    juce::Array<ReferenceLink> links;

    // Indexes of the list, so that neither a search for the links of a child
    // nor one for an equal link walks it all (the list holds every
    // ancestor-to-descendant pair found): the indexes of the links by their
    // child's array storage or object, and the pairs of both. Values that
    // are neither arrays nor objects are kept in an unindexed rest.
    std::unordered_map<const void*, std::vector<int>> linksByChild;
    std::set<std::pair<const void*, const void*>> linkPairs;
    std::vector<int> unindexedLinks;

    juce::String resultText;
    int examinedCount = 0;
    int depth = 0;
    bool overflow = false;
    mutable bool timedOut = false;
};

} // namespace vantor
