#include "scripting/engine/ScriptValues.h"

namespace vantor::ScriptValues
{

namespace
{

struct EqualityWalk
{
    bool arraysEqual (const juce::var& a, const juce::var& b, int depth)
    {
        auto* x = a.getArray();
        auto* y = b.getArray();

        if (x == y)
            return true;

        if (x == nullptr || y == nullptr || x->size() != y->size())
            return false;

        if (depth >= maxEqualityDepth || ++arraysOpened > maxEqualityArrays)
            return false;

        for (int i = 0; i < x->size(); ++i)
            if (! valuesEqual (x->getReference (i), y->getReference (i), depth + 1))
                return false;

        return true;
    }

    bool valuesEqual (const juce::var& a, const juce::var& b, int depth)
    {
        if (a.isArray())
            return arraysEqual (a, b, depth);

        return a.equals (b);
    }

    int arraysOpened = 0;
};

} // namespace

bool areContainersEqual (const juce::var& a, const juce::var& b)
{
    if (a.isArray())
        return EqualityWalk().arraysEqual (a, b, 0);

    return a.getObject() != nullptr && a.getObject() == b.getObject();
}

bool areStrictlyEqual (const juce::var& a, const juce::var& b)
{
    if (! a.hasSameTypeAs (b))
        return false;

    if (a.isUndefined() || a.isVoid())
        return true;

    if (a.isArray())
        return EqualityWalk().arraysEqual (a, b, 0);

    return a.equals (b);
}

} // namespace vantor::ScriptValues
