#pragma once

// The text a call throws as a script error ("" when it throws none; an
// empty thrown text reads "(an empty error)").

#include <juce_core/juce_core.h>

#include <functional>

namespace vantor::test
{

inline juce::String thrownBy (const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const juce::String& error)
    {
        return error.isEmpty() ? juce::String ("(an empty error)") : error;
    }

    return {};
}

} // namespace vantor::test
