// The linear-time engine behind GuardedRegex: it answers every pattern it
// can express with what the standard library's ECMAScript search answers
// (compared here on many generated patterns and texts, for byte and wide
// texts), leaves back-references and look-aheads to the backtracking path,
// and says when a search stopped at the deadline instead of "no match".

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/GuardedRegex.h"
#include "scripting/engine/LinearRegex.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace vantor
{
namespace
{

template <typename C>
std::basic_string<C> toText (const std::string& s)
{
    std::basic_string<C> t;

    for (const auto c : s)
        t += (C) (unsigned char) c;

    return t;
}

// What the standard library's search gives: every match of the walk after
// the match before (its groups as "start-end" or "-"), or "invalid".
template <typename C>
std::string reference (const std::basic_string<C>& pattern, const std::basic_string<C>& text, bool& anywhere, bool& whole)
{
    std::basic_regex<C> re;

    try
    {
        re.assign (pattern, std::regex_constants::ECMAScript);
    }
    catch (...)
    {
        return "invalid";
    }

    anywhere = std::regex_search (text, re);
    whole = std::regex_match (text, re);

    std::string out;
    const auto* begin = text.data();
    const auto* end = begin + text.size();
    const auto* start = begin;
    std::match_results<const C*> m;

    for (int count = 0; count < 20 && start <= end; ++count)
    {
        const auto flags = start == begin ? std::regex_constants::match_default : std::regex_constants::match_prev_avail;

        if (! std::regex_search (start, end, m, re, flags))
            break;

        for (size_t i = 0; i < m.size(); ++i)
            out += m[i].matched ? std::to_string (m[i].first - begin) + "-" + std::to_string (m[i].second - begin) + " " : "- ";

        out += "| ";

        if (m[0].second != m[0].first)
            start = m[0].second;
        else if (m[0].second == end)
            break;
        else
            start = m[0].second + 1;
    }

    return out;
}

template <typename C>
std::string throughGuarded (const GuardedRegex<C>& re, const std::basic_string<C>& text, bool& anywhere, bool& whole)
{
    if (! re.isValid())
        return "invalid";

    EXPECT_EQ (re.matches (text, false, anywhere), GuardedRegex<C>::Outcome::done);
    EXPECT_EQ (re.matches (text, true, whole), GuardedRegex<C>::Outcome::done);

    std::vector<typename GuardedRegex<C>::Group> groups;
    EXPECT_EQ (re.find (text, 20, groups), GuardedRegex<C>::Outcome::done);

    std::string out;
    const auto perMatch = re.getNumGroups();

    for (size_t i = 0; i < groups.size(); ++i)
    {
        const auto& g = groups[i];
        out += g.matched ? std::to_string (g.start) + "-" + std::to_string (g.end) + " " : "- ";

        if ((i + 1) % perMatch == 0)
            out += "| ";
    }

    return out;
}

// Patterns of a small grammar over characters where the two engines'
// defaults differ ("\r", the vertical tab, a byte past ASCII), with
// classes, escapes, groups, alternatives and every quantifier.
std::string randomPattern (std::mt19937& rng, int depth = 0)
{
    static const char* atoms[] = { "a", "b", ".", "\\s", "\\S", "\\w", "\\W", "\\d", "[ab]", "[^a]", "[]", "[^]",
                                   "[a-c]", "[--/]", "\\x62", "\\u0061", "\\r", "\\v", "\\n", "\\q", "\\/", "\\b",
                                   "\\B", "^", "$", "\xe9", "[\\s-]", "\\-", "(?:)" };
    static const char* quantifiers[] = { "", "", "", "", "*", "+", "?", "*?", "+?", "??", "{2}", "{0,2}", "{1,}", "{2}*" };

    std::string p;
    const auto terms = 1 + (int) (rng() % 3);

    for (int t = 0; t < terms; ++t)
    {
        std::string atom;

        if (depth < 2 && rng() % 4 == 0)
        {
            atom = (rng() % 3 == 0 ? "(?:" : "(") + randomPattern (rng, depth + 1);

            if (rng() % 2 == 0)
                atom += "|" + randomPattern (rng, depth + 1);

            atom += ")";
        }
        else
        {
            atom = atoms[rng() % (sizeof (atoms) / sizeof (atoms[0]))];
        }

        const std::string a (atom);
        const bool assertion = a == "^" || a == "$" || a == "\\b" || a == "\\B";
        p += atom + (assertion ? "" : quantifiers[rng() % (sizeof (quantifiers) / sizeof (quantifiers[0]))]);
    }

    if (depth == 0 && rng() % 4 == 0)
        p += "|" + randomPattern (rng, 1);

    return p;
}

std::string randomText (std::mt19937& rng)
{
    static const char alphabet[] = { 'a', 'b', 'a', 'b', ' ', '\r', '\n', '\v', '-', '1', '\xe9', 'c' };
    std::string t;
    const auto length = (int) (rng() % 7);

    for (int i = 0; i < length; ++i)
        t += alphabet[rng() % sizeof (alphabet)];

    return t;
}

template <typename C>
void compareOnGeneratedPatterns (unsigned seed)
{
    std::mt19937 rng (seed);
    int linear = 0;

    for (int i = 0; i < 1500; ++i)
    {
        const auto pattern = toText<C> (randomPattern (rng));

        // What the linear engine does not take is searched by the standard
        // library itself.
        if (! GuardedRegex<C> (pattern, false).isLinear())
            continue;

        ++linear;

        for (int j = 0; j < 6; ++j)
        {
            const auto text = toText<C> (randomText (rng));
            bool refAnywhere = false, refWhole = false, anywhere = false, whole = false;

            // The standard library's search backtracks exponentially over
            // some of these patterns: one it cannot answer in a tenth of a
            // second is no reference (a pattern of its own per text, each
            // with a fresh deadline).
            const auto start = juce::Time::getMillisecondCounterHiRes();
            const auto expected = reference (pattern, text, refAnywhere, refWhole);

            if (juce::Time::getMillisecondCounterHiRes() - start > 100.0)
                continue;

            const GuardedRegex<C> re (pattern, false);
            const auto got = throughGuarded (re, text, anywhere, whole);

            // The text bytes, readable in a failure.
            std::string shown;
            for (const auto c : text)
                shown += juce::String::toHexString ((int) c).toStdString() + " ";

            std::string shownPattern;
            for (const auto c : pattern)
                shownPattern += (char) c;

            ASSERT_EQ (got, expected) << "pattern " << shownPattern << " text " << shown;

            if (expected != "invalid")
            {
                ASSERT_EQ (anywhere, refAnywhere) << "pattern " << shownPattern << " text " << shown;
                ASSERT_EQ (whole, refWhole) << "pattern " << shownPattern << " text " << shown;
            }
        }
    }

    // Most generated patterns are ones the linear engine takes.
    EXPECT_GT (linear, 500);
}

TEST (LinearRegex, AnswersAsTheGrammarsSearchOnGeneratedPatterns)
{
    compareOnGeneratedPatterns<char> (17);
    compareOnGeneratedPatterns<wchar_t> (29);
}

// The forms where RE2's own reading differs from the grammar's, each
// through the engine that takes it, with what the grammar's search says.
TEST (LinearRegex, TheGrammarsFormsKeepTheirMeaning)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        bool matches;
        bool linear;
    };

    const Case cases[] = {
        { ".", "\r", false, true },           // "." excludes "\r" as well as "\n"
        { "\\s", "\v", true, true },          // the vertical tab is a space
        { "[]a]", "a]", false, true },        // "[]" matches nothing
        { "[^]", "\n", true, true },          // "[^]" matches anything
        { "\\A", "A", true, true },           // identity escapes of letters
        { "\\z", "z", true, true },
        { "\\cJ", "J", true, true },          // the library takes the next character
        { "a{2}*", "aaaa", true, true },      // a quantifier after a quantifier
        { "a**", "aa", true, false },         // a repetition of what may match nothing
        { "[--/]", ".", true, true },
        { "[a-b-c]", "-", true, true },
        { "\\u0041", "A", true, true },
        { "\\w", "\xe9", false, true },       // classes are ASCII
        { "(a)\\1", "aa", true, false },      // back-references: the backtracking path
        { "a(?=b)", "ab", true, false },      // look-aheads as well
        { "[[:alpha:]]", "a", true, false },  // what the translation does not take
        { "a{1001}", "a", false, false },     // beyond RE2's counts
        // Alternatives that start with the same bytes beyond ASCII: RE2
        // skipped ahead to the wrong form of those bytes and found nothing.
        { "\xc3\xa9x?|\xc3\xa9y", "a\xc3\xa9", true, true },
        { "(\xe9" "a?|\xe9" "b)", "a\xe9", true, true },
        { "[\xe9]a?|[\xe9]b", "a\xe9", true, true },
        { "\\u00e9a?|\\xe9b", "a\xe9", true, true },
    };

    for (const auto& c : cases)
    {
        const GuardedRegex<char> re (c.pattern, false);
        bool found = ! c.matches;

        EXPECT_EQ (re.matches (c.text, false, found), GuardedRegex<char>::Outcome::done) << c.pattern;
        EXPECT_EQ (found, c.matches) << c.pattern;
        EXPECT_EQ (re.isLinear(), c.linear) << c.pattern;
    }

    // Repetitions of what may match nothing stay with the backtracking
    // path, which gives the library's answers: "" at 2 for the group, where
    // RE2 would give "a"; "a " where RE2 would give "a a".
    const GuardedRegex<char> empty ("(a|)*b", false);
    EXPECT_FALSE (empty.isLinear());
    std::vector<GuardedRegex<char>::Group> groups;
    ASSERT_EQ (empty.find ("aab", 1, groups), GuardedRegex<char>::Outcome::done);
    ASSERT_EQ (groups.size(), 2u);
    EXPECT_EQ (groups[1].start, 2u);
    EXPECT_EQ (groups[1].end, 2u);

    const GuardedRegex<char> emptyPass ("(?:a?|.)+\\s?\\b", false);
    EXPECT_FALSE (emptyPass.isLinear());
    ASSERT_EQ (emptyPass.find ("a a", 1, groups), GuardedRegex<char>::Outcome::done);
    ASSERT_EQ (groups.size(), 1u);
    EXPECT_EQ (groups[0].end, 2u);

    // Wide texts: positions are characters, "." excludes the line separators.
    const GuardedRegex<wchar_t> wide (L"b.", false);
    ASSERT_TRUE (wide.isLinear());
    std::vector<GuardedRegex<wchar_t>::Group> wideGroups;
    ASSERT_EQ (wide.find (L"\u00e9\u00e9b\u0416b\u2028", 5, wideGroups), GuardedRegex<wchar_t>::Outcome::done);
    ASSERT_EQ (wideGroups.size(), 1u);
    EXPECT_EQ (wideGroups[0].start, 2u);
    EXPECT_EQ (wideGroups[0].end, 4u);
}

// The searches that took exponential time or overflowed the stack on the
// backtracking path end with the right answer; one that the deadline leaves
// no room for says that it stopped.
TEST (LinearRegex, LongTextsMatchAndAStoppedSearchSaysSo)
{
    const std::string megabyte (1 << 20, 'a');
    const GuardedRegex<char> re ("(a|b)*c", false);
    ASSERT_TRUE (re.isLinear());

    bool found = false;
    EXPECT_EQ (re.matches (megabyte + "c", false, found), GuardedRegex<char>::Outcome::done);
    EXPECT_TRUE (found);
    EXPECT_EQ (re.matches (megabyte, false, found), GuardedRegex<char>::Outcome::done);
    EXPECT_FALSE (found);

    std::vector<GuardedRegex<char>::Group> groups;
    ASSERT_EQ (re.find (megabyte + "c", 10, groups), GuardedRegex<char>::Outcome::done);
    ASSERT_EQ (groups.size(), 2u);
    EXPECT_EQ (groups[0].end, megabyte.size() + 1);
    EXPECT_EQ (groups[1].start, megabyte.size() - 1);

    // "(a|a)*c" backtracked without end over 35 characters.
    const GuardedRegex<char> twins ("(a|a)*c", false);
    EXPECT_EQ (twins.matches (std::string (100000, 'a'), false, found), GuardedRegex<char>::Outcome::done);
    EXPECT_FALSE (found);

    // A match early in a long text is found within a short deadline; with
    // no match at all, the whole text does not fit it and the search says so.
    const std::string longRun (131072, 'a');
    const ScriptDeadline::Scope deadline (0.1);
    const GuardedRegex<char> wide ("(a|b){1000}c", false);
    ASSERT_TRUE (wide.isLinear());
    EXPECT_EQ (wide.matches (std::string (1000, 'a') + "c" + longRun, false, found), GuardedRegex<char>::Outcome::done);
    EXPECT_TRUE (found);
    EXPECT_EQ (wide.matches (longRun, false, found), GuardedRegex<char>::Outcome::timedOut);
    EXPECT_FALSE (found);
    EXPECT_EQ (wide.find (longRun, 10, groups), GuardedRegex<char>::Outcome::timedOut);
    EXPECT_TRUE (groups.empty());
}

// A compilation cannot be stopped: under a deadline its bound does not fit
// (a pattern of 300 classes, about 18 ms), the object says every search
// stopped and keeps nothing; once any thread without such a deadline has
// compiled it, the same pattern under that deadline searches at once, and
// a search stopped by the deadline still says so.
TEST (LinearRegex, ACompilationPastTheDeadlineStopsAndACompiledPatternIsKept)
{
    juce::String classes;

    for (int i = 0; i < 300; ++i)
        classes << "[a-z" << juce::String (i % 10) << "]";

    // Unknown to the process's table also when the test runs again.
    const auto pattern = (classes + "|Z" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30))).toStdString();
    std::string text;

    for (int i = 0; i < 300; ++i)
        text += (char) ('a' + i % 26);

    bool found = true;
    std::vector<GuardedRegex<char>::Group> groups;

    {
        const ScriptDeadline::Scope deadline (0.005);
        const GuardedRegex<char> re (pattern, true);
        EXPECT_TRUE (re.isValid());
        EXPECT_EQ (re.matches (text, false, found), GuardedRegex<char>::Outcome::timedOut);
        EXPECT_FALSE (found);
        EXPECT_EQ (re.find (text, 1, groups), GuardedRegex<char>::Outcome::timedOut);
        EXPECT_TRUE (groups.empty());
    }

    {
        const GuardedRegex<char> re (pattern, false);
        ASSERT_TRUE (re.isLinear());
        EXPECT_EQ (re.matches (text, true, found), GuardedRegex<char>::Outcome::done);
        EXPECT_TRUE (found);
    }

    {
        const ScriptDeadline::Scope deadline (0.05);
        const GuardedRegex<char> re (pattern, true);
        EXPECT_EQ (re.find (text, 1, groups), GuardedRegex<char>::Outcome::done);
        ASSERT_EQ (groups.size(), 1u);
        EXPECT_EQ (groups[0].end, text.size());
        EXPECT_EQ (re.find (std::string (1 << 22, 'a'), 1, groups), GuardedRegex<char>::Outcome::timedOut);
    }

    // A pattern the library rejects is no pattern from the table either.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE (GuardedRegex<char> ("a)(b", false).isValid());
}

// A pattern compiled in onInit stays in the process's table when an audio
// thread compiles a pattern of its own with the table full: the table is
// emptied only by a thread that may wait (the patterns it lets go of would
// else be freed on the audio thread).
TEST (LinearRegex, AnAudioThreadLeavesAFullTableOfPatternsAsItIs)
{
    juce::String classes;

    for (int i = 0; i < 300; ++i)
        classes << "[a-z" << juce::String (i % 10) << "]";

    const auto run = juce::String (juce::Random::getSystemRandom().nextInt (1 << 30));
    const auto heavy = (classes + "|Y" + run).toStdString();
    int fillers = 0;
    const auto addFiller = [&] (bool audioThread)
    {
        const ScriptDeadline::Scope deadline (10.0);
        EXPECT_TRUE (GuardedRegex<char> ("f" + std::to_string (fillers++) + "x" + run.toStdString(), audioThread).isValid());
    };

    // Whether the heavy pattern is in the table: its compilation takes
    // longer than the deadline of the search, which is only done when the
    // pattern is found.
    const auto heavyIsKept = [&heavy]
    {
        const ScriptDeadline::Scope deadline (0.008);
        const GuardedRegex<char> re (heavy, true);
        bool found = true;
        return re.matches ("abc", false, found) == GuardedRegex<char>::Outcome::done;
    };

    // The table emptied by a thread that may wait: a filler then drops the
    // heavy pattern, and the table holds that filler alone.
    (void) GuardedRegex<char> (heavy, false);
    ASSERT_TRUE (heavyIsKept());

    for (int i = 0; i <= 64 && heavyIsKept(); ++i)
        addFiller (false);

    ASSERT_FALSE (heavyIsKept());

    // The heavy pattern and fillers up to a full table of 64.
    (void) GuardedRegex<char> (heavy, false);

    for (int i = 0; i < 62; ++i)
        addFiller (false);

    ASSERT_TRUE (heavyIsKept());

    addFiller (true);
    EXPECT_TRUE (heavyIsKept());

    // A thread that may wait starts the table again.
    addFiller (false);
    EXPECT_FALSE (heavyIsKept());
}

} // namespace
} // namespace vantor
