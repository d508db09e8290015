#pragma once

// LinearRegex: the linear-time side of the engine's regular expressions
// (GuardedRegex.h holds the whole story). A pattern of the ECMAScript
// grammar, as the standard library reads it, is translated into the syntax
// of RE2 (Debian's libre2), whose searches never backtrack: their time grows
// with the text times the pattern's program, never exponentially, and their
// memory is bounded per pattern. What RE2 cannot express (back-references,
// look-aheads) is no translation, and stays with the backtracking path.
//
// The translation keeps what a script sees: every literal character is
// written as a code, the standard library's classes are spelled out
// (\s includes the vertical tab, "." excludes "\r" as well as "\n", and in
// wide texts also U+2028 and U+2029, "[]" matches nothing, "[^]" anything),
// a quantified atom is wrapped so that repeated quantifiers ("a{2}*") mean
// what they meant, and the identity escapes of letters ("\q", "\A", "\z")
// stay literal letters; a byte search whose pattern holds a literal byte
// past ASCII starts with an empty group (RE2's skip ahead to a first literal
// looks for the wrong bytes there). A repetition of something that may
// match nothing ("(a|)*", "(?:a?|.)+", "(a*)?") is no translation: the
// standard library ends such a loop at its first empty pass, where RE2 (and
// JavaScript) try the next alternative, so their matches may differ. Nor is anything else
// the translator does not know the library's reading of ("[[:alpha:]]").
//
// Searches run in pieces bounded by the calling thread's deadline
// (ScriptDeadline): RE2 cannot be stopped while it runs, so a search is only
// started when even its slowest form (the program's simulation, every
// instruction at every character) would end before the deadline; past
// that, the search reports that it stopped (Outcome::timedOut), never "no
// match". Whether a text matches anywhere is asked of growing prefixes (a
// match found early ends the search early; each prefix is searched with the
// rest of the text as its context, so "$" and "\b" keep their meaning).
//
// CharType char: the text's bytes are characters (RE2's Latin-1 mode), as
// the standard library's char searches see them; positions are byte
// offsets. wchar_t: code points, searched as UTF-8; positions are character
// positions.
//
// Threads: any; an object may be used by several threads at once (RE2's own
// searches are thread-safe), its searches count against each caller's
// deadline.

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2
{
class RE2;
}

namespace vantor
{

struct LinearRegexTranslation
{
    // The pattern in RE2's syntax (all ASCII); empty without a translation.
    std::string pattern;
    bool translated = false;

    // Whether the pattern can match the empty text.
    bool nullable = false;

    // The pattern's capture groups.
    int numGroups = 0;
};

template <typename CharType>
LinearRegexTranslation translateToLinearRegex (const std::basic_string<CharType>& pattern);

template <typename CharType>
class LinearRegex
{
public:
    using Text = std::basic_string<CharType>;

    // The memory RE2 may take for one pattern (program and caches); a pattern
    // whose program needs more is none.
    static constexpr int64_t maxMemoryBytes = (int64_t) 1 << 20;

    // The slowest a search takes per character of text and instruction of
    // the program (the simulation of the program, measured at about 5 ns on
    // a loaded machine), for the bound of a search before it starts.
    static constexpr double worstSecondsPerStep = 10.0e-9;

    explicit LinearRegex (const LinearRegexTranslation& translation);
    ~LinearRegex();

    bool isValid() const noexcept { return re != nullptr; }

    enum class Outcome
    {
        done,
        timedOut // the deadline came (or would come) before the search's end
    };

    // A text prepared for searching: for wide texts its UTF-8 form and the
    // character position of each byte's start.
    class Subject
    {
    public:
        // Views the text (a char text in place: it must outlive the subject).
        explicit Subject (std::basic_string_view<CharType> text);

        // False for a wide text holding a value that is no code point (a
        // surrogate, or beyond U+10FFFF), which RE2 cannot search.
        bool isSearchable() const noexcept { return searchable; }

    private:
        friend class LinearRegex;

        const CharType* const source;
        const size_t sourceLength;
        std::string utf8;
        std::vector<uint32_t> utf8Starts; // the byte offset of each character, and the end
        bool searchable = true;

        const char* data() const noexcept;
        size_t size() const noexcept;
        size_t toPosition (size_t byteOffset) const noexcept;
        size_t toByteOffset (size_t position) const noexcept;
    };

    // Whether the pattern matches somewhere in the text, or (wholeText) the
    // whole of it.
    Outcome matches (const Subject& text, bool wholeText, bool& result) const;

    struct Group
    {
        size_t start = 0, end = 0;
        bool matched = false;
    };

    // The first match at or after position `from`: its groups (the whole
    // match first, positions in the whole text), empty without a match.
    // restIsOwnText: the text from `from` on is searched as a text of its
    // own ("^" matches there); else "^" and "\b" see what lies before.
    Outcome findFrom (const Subject& text, size_t from, bool restIsOwnText, std::vector<Group>& groups) const;

    int getNumGroups() const noexcept;

    // Runs each kind of search once over a short text, so that RE2 makes
    // the automata it builds at a pattern's first searches (the forward and
    // reverse programs' DFAs, under its locks and on the heap) here, with
    // the compilation, rather than in a later search on an audio thread.
    void warmUp() const;

private:
    // Of a search over bytes (in as many passes), the bytes whose slowest
    // search ends before the calling thread's deadline.
    size_t bytesWithinDeadline (size_t bytes, double passes) const noexcept;

    std::unique_ptr<re2::RE2> re;
    double stepsPerByte = 1.0;

    JUCE_DECLARE_NON_COPYABLE (LinearRegex)
};

extern template class LinearRegex<char>;
extern template class LinearRegex<wchar_t>;

} // namespace vantor
