#pragma once

// The command line of the project's tools (corvane-library, corvane-install,
// corvane-host, corvane-demo-tones): "--help" or "-h" prints the usage text
// and ends with 0; "--name value" and "--name=value" give an option its
// value (a value that starts with "--" only in the second form). A tool that lists its options has every other option refused with
// the usage text (before any value is taken), and its options without a
// value are switches; a tool that lists none takes "--quiet" as a switch
// and every other option with the argument after it. Used on the main
// thread of a tool, before anything else runs.

#include <juce_core/juce_core.h>

#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

namespace vantor::harness
{

class ToolCommandLine
{
public:
    struct Option
    {
        const char* name;
        bool takesValue = true;
    };

    // refuseStrayArguments: an argument that does not start with "--" is
    // refused at once instead of being read as an option. options: the
    // tool's options ("--quiet" among them where the tool has it).
    ToolCommandLine (const char* toolName, const char* usage, bool refuseStrayArguments, std::vector<Option> options = {})
        : name (toolName), usageText (usage), refuseStray (refuseStrayArguments), known (std::move (options))
    {
    }

    // Prints the problem and the usage text to the error output; returns
    // the exit status of a wrong command line (2).
    int usage (const juce::String& problem) const
    {
        std::cerr << name << ": " << problem << "\n\n" << usageText;
        return 2;
    }

    // Reads the arguments after the first `skip` ones in order, handing each
    // option and its value to take (option, value), which returns what is
    // wrong with them (empty when nothing is); a switch comes with an empty
    // value, "--quiet" sets quiet instead. Returns the exit status where the
    // tool ends here (0 after "--help", 2 for a wrong command line), nothing
    // where it goes on.
    template <typename TakeOption>
    std::optional<int> read (int argc, char* argv[], bool& quiet, TakeOption&& take, int skip = 1) const
    {
        for (int i = skip; i < argc; ++i)
        {
            juce::String option = juce::CharPointer_UTF8 (argv[i]);

            if (option == "--help" || option == "-h")
            {
                std::cout << usageText;
                return 0;
            }

            if (refuseStray && ! option.startsWith ("--"))
                return usage ("unexpected argument " + option.quoted());

            std::optional<juce::String> joinedValue;

            if (option.startsWith ("--") && option.containsChar ('='))
            {
                joinedValue = option.fromFirstOccurrenceOf ("=", false, false);
                option = option.upToFirstOccurrenceOf ("=", false, false);
            }

            const auto* listed = find (option);

            if (! known.empty() && listed == nullptr)
                return usage ("unknown option " + option);

            const bool takesValue = listed != nullptr ? listed->takesValue : option != "--quiet";

            if (! takesValue)
            {
                if (joinedValue.has_value())
                    return usage (option + " takes no value");

                if (option == "--quiet")
                    quiet = true;
                else if (const juce::String problem = take (option, juce::String()); problem.isNotEmpty())
                    return usage (problem);

                continue;
            }

            // An option in the place of its value is the next option.
            if (! joinedValue.has_value() && (i + 1 >= argc || juce::String (juce::CharPointer_UTF8 (argv[i + 1])).startsWith ("--")))
                return usage (option + " needs a value");

            const juce::String value = joinedValue.has_value() ? *joinedValue : juce::String (juce::CharPointer_UTF8 (argv[++i]));

            if (const juce::String problem = take (option, value); problem.isNotEmpty())
                return usage (problem);
        }

        return std::nullopt;
    }

    // A whole number written in decimal digits (with a leading "-" where
    // negative), within [minimum, maximum]; nothing otherwise.
    static std::optional<juce::int64> readWholeNumber (const juce::String& text, juce::int64 minimum, juce::int64 maximum)
    {
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

        if (digits.isEmpty() || digits.length() > 15 || ! digits.containsOnly ("0123456789"))
            return std::nullopt;

        const auto value = text.getLargeIntValue();

        if (value < minimum || value > maximum)
            return std::nullopt;

        return value;
    }

    // A decimal number ("0.5", "-2", "10") within [minimum, maximum];
    // nothing otherwise (also for exponents, "inf" and "nan").
    static std::optional<double> readNumber (const juce::String& text, double minimum, double maximum)
    {
        const auto magnitude = text.startsWithChar ('-') ? text.substring (1) : text;

        if (magnitude.isEmpty() || magnitude.length() > 24 || ! magnitude.containsOnly ("0123456789.")
            || magnitude.indexOfChar ('.') != magnitude.lastIndexOfChar ('.') || magnitude == ".")
            return std::nullopt;

        const auto value = text.getDoubleValue();

        if (! std::isfinite (value) || value < minimum || value > maximum)
            return std::nullopt;

        return value;
    }

private:
    const Option* find (const juce::String& option) const
    {
        for (const auto& o : known)
            if (option == o.name)
                return &o;

        return nullptr;
    }

    const char* const name;
    const char* const usageText;
    const bool refuseStray;
    const std::vector<Option> known;
};

} // namespace vantor::harness
