#pragma once

// Script objects as scripts reach them: a method called by name with the
// argument count it is bound with, and the misuse texts the objects compose
// while a sink is installed.

#include "scripting/objects/ScriptingBaseObjects.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace vantor::test
{

// A script call of the method (bound by name and argument count); a name
// not registered with that many arguments fails the test and answers void.
inline juce::var callApiMethod (ApiClass& object, const char* name, std::initializer_list<juce::var> args = {})
{
    const std::vector<juce::var> a (args);
    int index = -1, numArgs = -1;

    if (object.getIndexAndNumArgsForFunction (name, index, numArgs) && numArgs == (int) a.size())
        return object.callFunction (index, a.data(), numArgs);

    ADD_FAILURE() << name << " with " << a.size() << " arguments is not registered";
    return {};
}

// Collects the misuse texts composed while it lives (texts() holds them;
// emptied at construction).
struct ScopedMisuseTexts
{
    ScopedMisuseTexts()
    {
        texts().clear();
        ScriptingObject::setMisuseTextSink (add);
    }

    ~ScopedMisuseTexts() { ScriptingObject::setMisuseTextSink (nullptr); }

    static juce::StringArray& texts()
    {
        static juce::StringArray collected;
        return collected;
    }

private:
    static void add (const juce::String& text) { texts().add (text); }
};

} // namespace vantor::test
