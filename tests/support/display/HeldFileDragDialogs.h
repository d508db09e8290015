#pragma once

// A recording dialog handler whose external file drags stay open until the
// test ends them by calling pendingFileDrag (what a drag still under way,
// or one whose end the system never reports, looks like to the caller).

#include "tests/support/display/RecordingDialogs.h"

#include <functional>
#include <utility>

namespace vantor::test
{

struct HeldFileDragDialogs : RecordingDialogs
{
    bool performExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, std::function<void()> finished) override
    {
        fileDrags.add (files.joinIntoString ("\n") + (canMoveFiles ? " (move)" : ""));
        pendingFileDrag = std::move (finished);
        return true;
    }

    std::function<void()> pendingFileDrag;
};

} // namespace vantor::test
