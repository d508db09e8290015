#include "ui/infrastructure/RegexFunctions.h"

#include "scripting/engine/GuardedRegex.h"

namespace vantor
{

namespace
{
using Regex = GuardedRegex<wchar_t>;

// The search's positions are code units of the wide text (two for a
// character beyond the basic plane where wchar_t holds 16 bits); reported
// positions are characters (UnitsToCharacters).
std::wstring toWide (const juce::String& s)
{
    return s.toWideCharPointer();
}

juce::String fromWide (const std::wstring& text, const Regex::Group& g)
{
    return g.matched ? juce::String (text.substr (g.start, g.end - g.start).c_str()) : juce::String();
}

// The successive matches of the pattern (the whole match and every group of
// each); none for an invalid pattern or a search that did not end.
std::vector<Regex::Group> findMatches (const Regex& re, const std::wstring& text, int maxCount, bool* finished,
                                       GuardedRegexWalk walk = GuardedRegexWalk::afterMatch)
{
    std::vector<Regex::Group> groups;
    const auto ended = re.find (text, maxCount, groups, walk) == Regex::Outcome::done;

    if (! ended)
        groups.clear();

    if (finished != nullptr)
        *finished = ended;

    return groups;
}
} // namespace

bool RegexFunctions::matchesWildcard (const juce::String& wildcard, const juce::String& stringToTest, bool* finished)
{
    const Regex re (toWide (wildcard), false);
    bool result = false;
    const auto ended = re.matches (toWide (stringToTest), true, result) == Regex::Outcome::done;

    if (finished != nullptr)
        *finished = ended;

    return ended && result;
}

juce::StringArray RegexFunctions::getFirstMatch (const juce::String& wildcard, const juce::String& stringToTest, bool* finished)
{
    const Regex re (toWide (wildcard), false);
    const auto text = toWide (stringToTest);
    juce::StringArray result;

    for (const auto& g : findMatches (re, text, 1, finished))
        result.add (fromWide (text, g));

    return result;
}

juce::StringArray RegexFunctions::search (const juce::String& wildcard, const juce::String& stringToTest, int indexInMatch,
                                          bool* finished)
{
    const Regex re (toWide (wildcard), false);
    const auto text = toWide (stringToTest);
    const auto perMatch = re.getNumGroups();
    juce::StringArray result;

    if (finished != nullptr)
        *finished = true;

    if (indexInMatch < 0 || (size_t) indexInMatch >= perMatch)
        return result;

    const auto groups = findMatches (re, text, Regex::maxMatches, finished, GuardedRegexWalk::asIterator);

    for (size_t i = (size_t) indexInMatch; i < groups.size(); i += perMatch)
        result.add (fromWide (text, groups[i]));

    return result;
}

juce::Array<juce::Range<int>> RegexFunctions::getMatchRanges (const juce::String& wildcard, const juce::String& stringToTest,
                                                             bool* finished)
{
    const Regex re (toWide (wildcard), false);
    const auto text = toWide (stringToTest);
    const auto perMatch = re.getNumGroups();
    juce::Array<juce::Range<int>> result;

    // Each search in the text that remains, as a text of its own.
    const auto groups = findMatches (re, text, Regex::maxMatches, finished, GuardedRegexWalk::remainingTextAlone);
    UnitsToCharacters<wchar_t> toCharacter (text);

    for (size_t i = 0; i < groups.size(); i += perMatch)
    {
        // The walk ends at the first empty match.
        if (groups[i].end == groups[i].start)
            break;

        const auto start = toCharacter (groups[i].start);
        result.add ({ start, toCharacter (groups[i].end) });
    }

    return result;
}

} // namespace vantor
