#pragma once

// The stable sort of script arrays (the Array class's sort methods and
// Engine.sortWithFunction): a merge sort over a copy that only compares and
// picks, so a comparison that is inconsistent (a callback answering at
// random, a not-a-number double) or that throws cannot take it past the
// ends of its buffers or lose an element. An element of the right half goes
// first only when it comes before the left one: equal elements keep their
// order. Every copied element and every comparison counts as work of the
// calling thread's run (ScriptDeadline), so a run out of time ends with the
// array unchanged.
//
// Threads: the thread of the calling script; no lock.

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/nodes/ScriptValues.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace vantor::ScriptSort
{

// The merge sort itself.
template <typename ComesBefore>
void mergeSort (std::vector<juce::var>& values, ComesBefore&& comesBefore)
{
    const auto size = values.size();
    std::vector<juce::var> other (size);

    for (size_t width = 1; width < size; width *= 2)
    {
        for (size_t start = 0; start < size; start += 2 * width)
        {
            const auto middle = std::min (start + width, size);
            const auto end = std::min (start + 2 * width, size);
            auto left = start, right = middle, out = start;

            while (left < middle && right < end)
            {
                other[out++] = comesBefore (values[right], values[left]) ? values[right++] : values[left++];
                ScriptDeadline::work();
            }

            while (left < middle)
                other[out++] = values[left++];

            while (right < end)
                other[out++] = values[right++];

            ScriptDeadline::work ((uint32_t) (end - start));
        }

        values.swap (other);
    }
}

// Sorts a copy of the array and puts it in place of the contents. A
// standard exception (a failed allocation) becomes a message text.
template <typename ComesBefore>
void sortArray (juce::Array<juce::var>& array, ComesBefore&& comesBefore)
{
    if (array.size() < 2)
        return;

    try
    {
        std::vector<juce::var> values;
        values.reserve ((size_t) array.size());

        for (const auto& v : array)
        {
            values.push_back (v);
            ScriptDeadline::work();
        }

        mergeSort (values, comesBefore);

        juce::Array<juce::var> sorted;
        ScriptValues::reserveElements (sorted, (juce::int64) values.size());

        for (auto& v : values)
            sorted.add (std::move (v));

        array.swapWith (sorted);
    }
    catch (const std::exception& e)
    {
        throw juce::String (e.what());
    }
}

} // namespace vantor::ScriptSort
