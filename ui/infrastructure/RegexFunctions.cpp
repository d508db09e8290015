#include "ui/infrastructure/RegexFunctions.h"

#include <regex>

namespace vantor
{

namespace
{
// Wide strings hold one code point per element here, so positions are
// character positions.
std::wstring toWide (const juce::String& s)
{
    return s.toWideCharPointer();
}

juce::String fromWide (const std::wstring& s)
{
    return juce::String (s.c_str());
}

bool makeRegex (const juce::String& pattern, std::wregex& result)
{
    try
    {
        result = std::wregex (toWide (pattern), std::regex_constants::ECMAScript);
        return true;
    }
    catch (const std::regex_error&)
    {
        return false;
    }
}
} // namespace

bool RegexFunctions::matchesWildcard (const juce::String& wildcard, const juce::String& stringToTest)
{
    std::wregex re;

    if (! makeRegex (wildcard, re))
        return false;

    try
    {
        return std::regex_match (toWide (stringToTest), re);
    }
    catch (const std::regex_error&)
    {
        return false;
    }
}

juce::StringArray RegexFunctions::getFirstMatch (const juce::String& wildcard, const juce::String& stringToTest)
{
    std::wregex re;
    juce::StringArray result;

    if (! makeRegex (wildcard, re))
        return result;

    try
    {
        const auto text = toWide (stringToTest);
        std::wsmatch match;

        if (std::regex_search (text, match, re))
            for (size_t i = 0; i < match.size(); ++i)
                result.add (match[i].matched ? fromWide (match[i].str()) : juce::String());
    }
    catch (const std::regex_error&)
    {
        return {};
    }

    return result;
}

juce::StringArray RegexFunctions::search (const juce::String& wildcard, const juce::String& stringToTest, int indexInMatch)
{
    std::wregex re;
    juce::StringArray result;

    if (! makeRegex (wildcard, re) || indexInMatch < 0)
        return result;

    try
    {
        const auto text = toWide (stringToTest);

        for (std::wsregex_iterator it (text.begin(), text.end(), re), end; it != end; ++it)
        {
            const auto& match = *it;

            if ((size_t) indexInMatch < match.size())
                result.add (fromWide (match[(size_t) indexInMatch].str()));
        }
    }
    catch (const std::regex_error&)
    {
        return {};
    }

    return result;
}

juce::Array<juce::Range<int>> RegexFunctions::getMatchRanges (const juce::String& wildcard, const juce::String& stringToTest)
{
    std::wregex re;
    juce::Array<juce::Range<int>> result;

    if (! makeRegex (wildcard, re))
        return result;

    try
    {
        const auto text = toWide (stringToTest);
        size_t offset = 0;

        while (offset <= text.size())
        {
            std::wsmatch match;
            const auto from = text.begin() + (std::ptrdiff_t) offset;

            if (! std::regex_search (from, text.end(), match, re) || match.length (0) == 0)
                break;

            // The range of the match itself (not of an earlier occurrence of
            // the same text).
            const auto start = offset + (size_t) match.position (0);
            const auto end = start + (size_t) match.length (0);
            result.add ({ (int) start, (int) end });
            offset = end;
        }
    }
    catch (const std::regex_error&)
    {
        return {};
    }

    return result;
}

} // namespace vantor
