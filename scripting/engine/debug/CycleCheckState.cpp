/*
 * Walks script values depth-first and stops at the first one found to be its own ancestor. For
 * each member that can hold references, checkValue first calls recordLink and only then descends,
 * so a value's ancestors are known before its members are looked at. recordLink pairs a new child
 * with its parent and with the ancestors recorded for that parent. A false from either unwinds the
 * whole walk, and getOutcomeText then tells the reason from resultText, overflow and timedOut.
 */
#include "scripting/engine/debug/CycleCheckState.h"

#include <algorithm>

namespace vantor
{

using CycleCheckState = VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState;
using ReferenceLink = CycleCheckState::ReferenceLink;

ReferenceLink::ReferenceLink (const juce::var& p, const juce::Identifier& pName, const juce::var& c, const juce::Identifier& cName)
    : parent (p), child (c), parentName (pName), childName (cName)
{
    if (! isEmpty())
        description = "Reference: " + parentName.toString() + " -> " + childName.toString();
}

bool ReferenceLink::isEmpty() const noexcept
{
    return parent.isVoid() && child.isVoid() && parentName.isNull() && childName.isNull();
}

// Two void values compare as equal, so without the first test a default link would pass for a
// cycle.
bool ReferenceLink::isCycle() const noexcept
{
    return ! isEmpty() && isSameReference (child, parent);
}

bool ReferenceLink::operator== (const ReferenceLink& other) const noexcept
{
    return isSameReference (child, other.child) && isSameReference (parent, other.parent);
}

//==============================================================================
CycleCheckState::CycleCheckState (BackgroundWorker* w, double limit) noexcept
    : worker (w), timeLimitSeconds (limit), startMs (juce::Time::getMillisecondCounterHiRes())
{
}

// Once timedOut is set, the clock is not read again and later calls return true. A stop asked for
// by the worker leaves timedOut alone, which is how getOutcomeText tells a cancelled check from
// one that ran out of time.
bool CycleCheckState::shouldStop() const
{
    if (worker != nullptr && worker->shouldStop())
        return true;

    if (! timedOut && juce::Time::getMillisecondCounterHiRes() - startMs > timeLimitSeconds * 1000.0)
        timedOut = true;

    return timedOut;
}

void CycleCheckState::showStatusMessage (const juce::String& message) const
{
    if (worker != nullptr)
        worker->showStatusMessage (message);
}

void CycleCheckState::setProgress (double newProgress) const noexcept
{
    if (worker != nullptr)
        worker->setProgress (newProgress);
}

juce::String CycleCheckState::getOutcomeText (bool walkPassed) const
{
    if (resultText.isNotEmpty())
        return "Cyclic reference found: " + resultText;

    if (overflow)
        return "Cyclic reference check stopped: values nest deeper than " + juce::String (maxDepth) + " levels";

    if (timedOut)
        return "Cyclic reference check stopped after " + juce::String (timeLimitSeconds) + " s (" + juce::String (examinedCount)
               + " values checked)";

    if (! walkPassed)
        return "Cyclic reference check cancelled";

    return "No cyclic references found (" + juce::String (examinedCount) + " values checked)";
}

// An array beside any other kind of value is unequal, since getArray gives null for the other
// side. Two arrays [1] and [1] created separately differ, while copies of one var share their
// storage and are the same.
bool CycleCheckState::isSameReference (const juce::var& a, const juce::var& b) noexcept
{
    // Arrays are compared by their storage: comparing them by value would
    // walk into the very cycles this check looks for.
    if (a.isArray() || b.isArray())
        return a.getArray() == b.getArray();

    if (a.isObject() || b.isObject())
        return a.getObject() == b.getObject();

    return a == b;
}

// An object { x: 1 } or an array of numbers cannot lead back to anything, so checkValue passes
// over it without a link, a visit or a count. { x: [] } is still walked, because only one level is
// looked at here.
bool CycleCheckState::mayHoldReferences (const juce::var& value)
{
    if (! (value.isObject() || value.isArray()))
        return false;

    if (dynamic_cast<CyclicReferenceCheckBase*> (value.getObject()) != nullptr)
        return true;

    auto isContainer = [] (const juce::var& v) { return v.isObject() || v.isArray(); };

    if (auto* object = value.getDynamicObject())
    {
        for (const auto& p : object->getProperties())
            if (isContainer (p.value))
                return true;

        return false;
    }

    if (auto* array = value.getArray())
        return std::any_of (array->begin(), array->end(), isContainer);

    return false;
}

namespace
{

// What a value is the same reference by: its array storage or its object
// (null for any other value).
const void* identityOf (const juce::var& v) noexcept
{
    if (auto* a = v.getArray())
        return a;

    return v.getObject();
}

} // namespace

bool CycleCheckState::containsLink (const ReferenceLink& link) const noexcept
{
    const auto* parent = identityOf (link.parent);
    const auto* child = identityOf (link.child);

    if (parent != nullptr && child != nullptr)
        return linkPairs.count ({ parent, child }) != 0;

    for (const auto& l : links)
        if (l == link)
            return true;

    return false;
}

// The indexes hold bare addresses. These stay unique because the link in the list copies both vars
// and so keeps the array or object alive; list and indexes must therefore change together.
void CycleCheckState::addLink (const ReferenceLink& link)
{
    const auto index = links.size();
    links.add (link);

    const auto* parent = identityOf (link.parent);
    const auto* child = identityOf (link.child);

    if (child != nullptr)
        linksByChild[child].push_back (index);
    else
        unindexedLinks.push_back (index);

    if (parent != nullptr && child != nullptr)
        linkPairs.insert ({ parent, child });
}

// Example: with a -> b recorded, recording b -> c adds a -> c and then b -> c. When c.back holds
// a, the links ending in c give a -> a, and the call fails with "Reference: a -> a.b.c.back".
bool CycleCheckState::recordLink (const juce::var& parent, const juce::Identifier& parentName, const juce::var& child, const juce::Identifier& childName)
{
    // Only the links recorded before this call, in the order they were
    // recorded: those added below are not visited again. They are the links
    // whose child is the parent (found through the index; a parent that is
    // no array or object is compared with the unindexed ones).
    const auto numBefore = links.size();
    std::vector<int> ancestors;

    if (const auto* p = identityOf (parent))
    {
        if (const auto found = linksByChild.find (p); found != linksByChild.end())
            ancestors = found->second;
    }
    else
    {
        for (const auto i : unindexedLinks)
            if (isSameReference (links.getReference (i).child, parent))
                ancestors.push_back (i);
    }

    for (size_t n = 0; n < ancestors.size() && ancestors[n] < numBefore; ++n)
    {
        const auto ancestor = links.getReference (ancestors[n]);
        ReferenceLink indirect (ancestor.parent, ancestor.parentName, child, childName);

        if (indirect.isCycle())
        {
            // The links hold copies of script values, so clearing them lets go of those values
            // once the answer is known. The indexes refer to positions in the list and have to go
            // with it.
            links.clear();
            linksByChild.clear();
            linkPairs.clear();
            unindexedLinks.clear();
            resultText = indirect.description;
            return false;
        }

        if (! containsLink (indirect))
            addLink (indirect);
    }

    ReferenceLink direct (parent, parentName, child, childName);

    // The direct link gets no cycle test, so a value holding itself is caught one level further
    // down: for a.self = a this call records a -> a, and the visit of a.self then finds a as its
    // own ancestor at a.self.self.
    if (! containsLink (direct))
        addLink (direct);

    return true;
}

// Level 200 is still walked, level 201 sets overflow. depth is counted back only on success, so a
// state serves one walk. No visited values are remembered: one reached along two paths is walked
// and counted twice, which is what links its descendants to the ancestors on the second path.
bool CycleCheckState::checkValue (const juce::var& value, const juce::Identifier& id)
{
    ++depth;
    ++examinedCount;

    if (depth > maxDepth)
    {
        overflow = true;
        return false;
    }

    if (auto* c = dynamic_cast<CyclicReferenceCheckBase*> (value.getObject()))
        if (! c->walkReferences (*this, id))
            return false;

    auto visit = [&] (const juce::var& childValue, const juce::String& childPath)
    {
        if (! mayHoldReferences (childValue))
            return true;

        const juce::Identifier childId (childPath);
        return recordLink (value, id, childValue, childId) && checkValue (childValue, childId) && ! shouldStop();
    };

    if (auto* object = value.getDynamicObject())
    {
        // A copy, so that the loop and the values it visits stay valid even if the object changes
        // during the nested walk.
        const auto properties = object->getProperties();

        for (const auto& p : properties)
            if (! visit (p.value, id.toString() + "." + p.name.toString()))
                return false;
    }
    else if (auto* array = value.getArray())
    {
        const auto elements = *array;

        for (int i = 0; i < elements.size(); ++i)
            if (! visit (elements.getReference (i), id.toString() + "[" + juce::String (i) + "]"))
                return false;
    }

    --depth;
    return true;
}

} // namespace vantor
