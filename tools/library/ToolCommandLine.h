#pragma once

// The command line of the library tools (corvane-library, corvane-install):
// "--help" or "-h" prints the usage text, "--quiet" is a flag, and every
// other option takes the argument after it as its value. Used on the main
// thread of a tool, before anything else runs.

#include <juce_core/juce_core.h>

#include <iostream>
#include <optional>

namespace vantor::harness
{

class ToolCommandLine
{
public:
    // refuseStrayArguments: an argument that does not start with "--" is
    // refused at once instead of being read as an option.
    ToolCommandLine (const char* toolName, const char* usage, bool refuseStrayArguments)
        : name (toolName), usageText (usage), refuseStray (refuseStrayArguments)
    {
    }

    // Prints the problem and the usage text to the error output; returns
    // the exit status of a wrong command line (2).
    int usage (const juce::String& problem) const
    {
        std::cerr << name << ": " << problem << "\n\n" << usageText;
        return 2;
    }

    // Reads the arguments in order, handing each option and its value to
    // take (option, value), which returns what is wrong with them (empty
    // when nothing is). Returns the exit status where the tool ends here (0
    // after "--help", 2 for a wrong command line), nothing where it goes on.
    template <typename TakeOption>
    std::optional<int> read (int argc, char* argv[], bool& quiet, TakeOption&& take) const
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String option = juce::CharPointer_UTF8 (argv[i]);

            if (option == "--help" || option == "-h")
            {
                std::cout << usageText;
                return 0;
            }

            if (option == "--quiet")
            {
                quiet = true;
                continue;
            }

            if (refuseStray && ! option.startsWith ("--"))
                return usage ("unexpected argument " + option.quoted());

            if (i + 1 >= argc)
                return usage (option + " needs a value");

            const juce::String value = juce::CharPointer_UTF8 (argv[++i]);

            if (const juce::String problem = take (option, value); problem.isNotEmpty())
                return usage (problem);
        }

        return std::nullopt;
    }

private:
    const char* const name;
    const char* const usageText;
    const bool refuseStray;
};

} // namespace vantor::harness
