#pragma once

// The processes of a process group that still run (zombies not counted),
// read from /proc: for checks that nothing a test started outlives it.

#include <juce_core/juce_core.h>

namespace vantor::test
{

inline int liveProcessesInGroup (int group)
{
    int n = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");

        // After the name: state, parent, group.
        if (fields.size() > 2 && fields[2].getIntValue() == group && fields[0] != "Z" && fields[0] != "X")
            ++n;
    }

    return n;
}

} // namespace vantor::test
