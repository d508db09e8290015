#pragma once

// GuardedRegex: the one way the engine runs a regular expression (ECMAScript
// grammar of the standard library) that comes from outside, a script's or a
// preset's pattern over a script's text, a component's or a sample's name.
//
// Two engines answer. Every pattern that RE2 can express with the same
// answers (all but those with back-references, look-aheads or repetitions of
// what may match nothing, "(a|)*", where the library's own reading differs)
// is searched by the linear-time engine (LinearRegex.h): no backtracking,
// time in proportion to the text, memory bounded per pattern (the
// translation spells out the grammar's classes and forms). The standard
// library's backtracking search, guarded as below, answers the others.
//
// The standard library's own calls may take any time and any stack: its
// compilation recurses with the nesting of the pattern, its search with
// every character it consumes, and its backtracking grows exponentially with
// some patterns ("(a|a)*\1c"). Here:
//
// - A pattern longer than maxPatternLength, nested deeper than
//   maxPatternDepth, or wider than maxPatternSpan is refused before the
//   library sees it (isValid() false, as for a pattern the library
//   rejects). The span is the longest walk the library's search may make
//   through the pattern's states without taking a character, each step a
//   nested call: a repetition of something that may match nothing is
//   walked through all its copies ("(a?){1000}" spans about 5,000 states
//   and took 256 KB of stack for one character, more than a plug-in's
//   thread may have), one that must take a character through two at most
//   ("(a|b){1000}" spans 13).
// - Whether the pattern matches (anywhere, or the whole text) is decided in
//   the library's non-recursive mode in one pass over the text, whatever its
//   length. Patterns with back-references, and the matches themselves with
//   their groups (the grammar's choice among alternatives needs the
//   recursive search), are searched where the stack holds what the text
//   needs: on the calling thread when that is little, else on a worker
//   thread with a large stack (never started from an audio thread); beyond,
//   the call gives Outcome::tooLong.
// - Every step of every search counts as work of the run on the calling
//   thread (ScriptDeadline), on the worker as well, whose wait ends at that
//   deadline: past it the call gives Outcome::timedOut. An object holds a
//   deadline of its own, maxSeconds from its construction, for callers that
//   have none (a script run's earlier deadline holds instead), so a search
//   never runs without a bound. On an audio thread it is a quarter of the
//   calling callback's budget (the block's duration): the block must still
//   be rendered in time after a search that used it up.
//
// A linear search is started only when even its slowest form ends before
// the deadline, and gives Outcome::timedOut otherwise: either way a search
// that stops says so, never "no match".
//
// Compiled patterns are kept for the process by their text (a bounded
// table), so a pattern searched for in every callback is compiled once, and
// an audio thread uses what any thread compiled before (onInit, say) without
// waiting for the table's lock. A compilation also runs each kind of linear
// search once (LinearRegex::warmUp), so RE2 makes its automata there, not in
// a later search. On an audio thread:
// - a pattern known in advance (searched before on any thread: in onInit,
//   by the interface, in an earlier callback) is taken from the table
//   without a heap call; a linear search of it allocates nothing while its
//   text reaches states RE2 made before, and takes RE2's reader lock of the
//   automaton's cache for the search (held for writing only while a search
//   empties a full cache). A text that reaches a state not made yet has it
//   made in that search: on the heap, under RE2's lock of the state set
//   (held for the making of one state, not for a search's length). The
//   pattern and the text are views: a caller hands over a juce::String's
//   own UTF-8 bytes (utf8View) without copying them;
// - a pattern met there first is compiled there, on the heap, once for the
//   process (the table keeps it; a full table is left as it is), and only
//   when the bound of its compilation's time fits the deadline (a quarter of
//   the block's budget): beyond it the search says it stopped, and the
//   script gets the time-out error of its callback;
// - the backtracking path (back-references, look-aheads) allocates as the
//   standard library's searches do, within the same deadline. A compilation cannot be stopped: it starts
// only when a bound of its time (from the pattern's states and classes)
// ends before the deadline; otherwise the object's searches give
// Outcome::timedOut, as a search past the deadline does. Script objects turn
// Outcome::timedOut into the run's time-out error
// (ScriptDeadline::throwTimedOut); nothing is thrown out of a call here.
//
// CharType char searches UTF-8 bytes (positions are byte offsets), wchar_t
// code points (positions are character positions).
//
// Threads: any; an object is a local of one thread (its deadline is that
// thread's).

#include "scripting/engine/CallDepth.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantor
{

// How GuardedRegex::find walks from one match to the next.
enum class GuardedRegexWalk
{
    // Each search after the match before, seeing the characters before it
    // ("^" and "\b" keep their meaning in the whole text); after an empty
    // match one character further on.
    afterMatch,

    // As the library's own iterator: after an empty match, first a match
    // that is not empty at the same place.
    asIterator,

    // Each search sees only the text after the match before, as a text of
    // its own (a "^" matches at its start).
    remainingTextAlone
};

template <typename CharType>
class GuardedRegex
{
public:
    using Text = std::basic_string<CharType>;

    // The calls only read the characters viewed, for as long as they run.
    using View = std::basic_string_view<CharType>;

    static constexpr int maxPatternLength = 2048;
    static constexpr int maxPatternDepth = 64;
    static constexpr int maxPatternSpan = 1024;

    // The longest a search runs for a caller without a deadline of its own.
    static constexpr double maxSeconds = 10.0;

    // The share of a callback's budget that a search may take on an audio
    // thread.
    static constexpr double audioThreadShare = 0.25;

    // onAudioThread: the calls never start the worker thread, and (given
    // the callback's budget in milliseconds) end at audioThreadShare of it.
    GuardedRegex (View pattern, bool onAudioThread, double callbackBudgetMs = 0.0);
    ~GuardedRegex();

    // False for a refused pattern or one that the library rejects: such a
    // pattern matches nothing.
    bool isValid() const noexcept;

    enum class Outcome
    {
        done,
        tooLong,  // the text (or the pattern's span) is too long for the stack left here
        timedOut  // past the deadline
    };

    // Whether the pattern matches somewhere in the text, or (wholeText) the
    // whole text; false unless done.
    Outcome matches (View text, bool wholeText, bool& result) const;

    // One capture group of a match (0: the whole match) as positions in the
    // text; an unmatched group has matched false.
    struct Group
    {
        size_t start = 0, end = 0;
        bool matched = false;
    };

    // The successive matches, left to right, each searched in the text after
    // the one before, as walk says: getNumGroups() groups per match, at most
    // maxCount matches (and fewer than 100,000). Empty unless done.
    Outcome find (View text, int maxCount, std::vector<Group>& groups,
                  GuardedRegexWalk walk = GuardedRegexWalk::afterMatch) const;

    // The groups of one match: the whole match and each capture group.
    size_t getNumGroups() const noexcept;

    // Whether the linear-time engine answers this pattern's searches (see
    // the top of this file).
    bool isLinear() const noexcept;

    static constexpr int maxMatches = 100000;

private:
    // A pattern's compiled forms, shared by the objects of every thread
    // (never changed once made), and the process's table of them by text.
    struct Compiled;
    class Patterns;

    // find through the linear engine; answered false where it does not
    // take the search.
    Outcome findLinear (View text, int maxCount, std::vector<Group>& groups, GuardedRegexWalk walk,
                        bool& answered) const;

    std::shared_ptr<const Compiled> compiled;

    // The compilation would not have ended before the deadline: every
    // search says it stopped.
    bool compileTimedOut = false;

    const bool onAudioThread;
    const ScriptDeadline::Scope deadline;

    JUCE_DECLARE_NON_COPYABLE (GuardedRegex)
};

// A juce::String's own UTF-8 bytes, viewed without a copy (no heap call);
// false, with an empty view, for bytes that are not UTF-8, which the
// searches never see.
bool utf8View (const juce::String& s, std::string_view& view) noexcept;

extern template class GuardedRegex<char>;
extern template class GuardedRegex<wchar_t>;

} // namespace vantor
