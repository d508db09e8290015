#pragma once

// ArgumentVector: an argument list as the exec and spawn calls take it (a
// null-terminated array of C texts that stay valid while the object
// lives), built before a fork so the child only calls exec.
//
// Threads: any; one object per call.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vantor::platform
{

class ArgumentVector
{
public:
    explicit ArgumentVector (const juce::StringArray& arguments)
    {
        texts.reserve ((size_t) arguments.size());

        for (const auto& a : arguments)
            texts.push_back (a.toStdString());

        for (auto& t : texts)
            pointers.push_back (t.data());

        pointers.push_back (nullptr);
    }

    char** data() noexcept { return pointers.data(); }
    bool isEmpty() const noexcept { return texts.empty(); }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;

    JUCE_DECLARE_NON_COPYABLE (ArgumentVector)
};

} // namespace vantor::platform
