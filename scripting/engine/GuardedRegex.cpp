// Regular expressions within the stack and the deadline of the calling
// thread (see GuardedRegex.h).

#include "scripting/engine/GuardedRegex.h"
#include "scripting/engine/LinearRegex.h"
#include "core/pools/ProcessWide.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <regex>
#include <type_traits>
#include <unordered_map>

namespace vantor
{

namespace
{

// The stack the standard library's recursive search takes: per character
// of text and per character of pattern at most this many bytes (measured:
// "(a|b)*c" takes 500 to 800 bytes per character of text in a release
// build, sanitizer builds more), plus a margin for the frames around it.
constexpr size_t releaseStackBytesPerStep = 192;
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
constexpr size_t stackBytesPerStep = 512;
#else
constexpr size_t stackBytesPerStep = releaseStackBytesPerStep;
#endif
constexpr size_t stackMargin = 64 * 1024;

// The stack of one state of the walk without a character (patternSpan):
// measured at most about 110 bytes in a release build ("((a?)?){1000}"
// took 512 KB for 10,050 units, "(^|$){1000}" 512 KB for 5,012).
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
constexpr size_t stackBytesPerState = 384;
#else
constexpr size_t stackBytesPerState = 128;
#endif

// The stack of the worker thread that searches long texts. Only the pages
// the search touches are ever committed. The AddressSanitizer build takes
// about twice the stack per step of the search ("(a|b)*c": 1,120 bytes per
// character of text against 545 in a release build), and its bound per
// step above is larger still: its worker reserves more in the same
// proportion, so that every text a release build searches there fits it
// too (the thread sanitizer's build searches short texts only, below).
#if defined (__SANITIZE_ADDRESS__)
constexpr size_t workerStackBytes = ((size_t) 512 << 20) / releaseStackBytesPerStep * stackBytesPerStep;
#else
constexpr size_t workerStackBytes = (size_t) 512 << 20;
#endif

// The time the worker gets beyond the deadline to notice it.
constexpr int workerGraceMs = 2000;

size_t getStackNeeded (size_t textLength, size_t patternLength) noexcept
{
    const auto perCharacter = (patternLength + 1) * stackBytesPerStep;

    if (textLength > (std::numeric_limits<size_t>::max() - stackMargin) / perCharacter)
        return std::numeric_limits<size_t>::max();

    return textLength * perCharacter + stackMargin;
}

template <typename C>
std::basic_string<C> widen (const char* ascii)
{
    std::basic_string<C> s;

    while (*ascii != 0)
        s += (C) *ascii++;

    return s;
}

// A counted repeat "{m}", "{m,}" or "{m,n}" starting at pattern[open]: how
// many times its atom counts at most (at least once, each count capped), whether
// it may be left out (m is 0), and the index of its '}'. Anything else is no
// count (the '{' then stands for itself).
struct Counts
{
    double times = 1.0;
    bool optional = false;
    size_t end = 0;
};

template <typename C>
std::optional<Counts> readCounts (const std::basic_string<C>& pattern, size_t open, double cap)
{
    const auto size = pattern.size();
    size_t j = open + 1;
    double m = 0.0, n = 0.0;
    bool digits = false, comma = false, upper = false;
    for (; j < size && pattern[j] >= (C) '0' && pattern[j] <= (C) '9'; ++j, digits = true)
        m = std::min (cap, m * 10.0 + (double) (pattern[j] - (C) '0'));
    if (j < size && pattern[j] == (C) ',')
    {
        comma = true;
        for (++j; j < size && pattern[j] >= (C) '0' && pattern[j] <= (C) '9'; ++j, upper = true)
            n = std::min (cap, n * 10.0 + (double) (pattern[j] - (C) '0'));
    }
    if (! digits || j >= size || pattern[j] != (C) '}')
        return std::nullopt;
    return Counts { std::max (1.0, upper ? std::max (m, n) : comma ? m + 1.0 : m), m == 0.0, j };
}

// The longest walk the library's search may make through the pattern's
// states without taking a character, in units of about one state: each of
// its steps is a nested call in both of the library's modes (a capture
// group, an assertion, an alternative, a repetition that loops back). A
// repeated atom that must take a character is walked through at most two
// of its copies ("(a|b){1000}" stays narrow); one that may take none is
// walked through all of them ("(a?){1000}" is 1,000 copies wide). An upper
// bound: the text is never looked at.
template <typename C>
double patternSpan (const std::basic_string<C>& pattern)
{
    static constexpr double cap = 1.0e12;
    const auto add = [] (double a, double b) { return std::min (cap, a + b); };

    struct Atom
    {
        double width = 0.0, pass = 0.0;
        bool nullable = false;
    };

    struct Frame
    {
        // The finished alternatives.
        double width = 0.0, pass = 0.0;
        bool nullable = false;
        int alternatives = 1;
        bool lookahead = false;

        // The alternative under way: its widest walk, the walk still open
        // at its end, its pass when every atom so far matches "".
        double seqWidth = 0.0, open = 0.0, seqPass = 0.0;
        bool seqNullable = true;

        // The last atom, and the alternative's values before it, for a
        // quantifier that follows.
        Atom last;
        bool hasLast = false;
        double prevWidth = 0.0, prevOpen = 0.0, prevPass = 0.0;
        bool prevNullable = true;
    };

    std::vector<Frame> frames (1);

    const auto place = [&] (Frame& f, const Atom& a)
    {
        f.seqWidth = std::max (f.seqWidth, std::max (add (f.open, a.width), a.width));
        f.open = a.nullable ? std::max (add (f.open, a.pass), a.width) : a.width;
        f.seqPass = a.nullable ? add (f.seqPass, a.pass) : 0.0;
        f.seqNullable = f.seqNullable && a.nullable;
    };

    const auto addAtom = [&] (const Atom& a)
    {
        auto& f = frames.back();
        f.prevWidth = f.seqWidth; f.prevOpen = f.open; f.prevPass = f.seqPass; f.prevNullable = f.seqNullable;
        f.last = a;
        f.hasLast = true;
        place (f, a);
    };

    // The last atom repeated count times (nullable: the repetition may
    // match nothing); an atom that matches "" is walked through every copy.
    const auto quantify = [&] (double count, bool nullable)
    {
        auto& f = frames.back();

        if (! f.hasLast)
            return;

        const auto x = f.last;
        Atom r;
        r.nullable = x.nullable || nullable;
        r.width = x.nullable ? add (add (count * x.pass, 2.0 * x.width), 2.0) : add (2.0 * x.width, 2.0);
        r.pass = x.nullable ? add (count * x.pass, 2.0) : 2.0;
        f.seqWidth = f.prevWidth; f.open = f.prevOpen; f.seqPass = f.prevPass; f.seqNullable = f.prevNullable;
        f.last = r;
        place (f, r);
        f.hasLast = false;
    };

    const auto endAlternative = [&] (Frame& f)
    {
        const auto w = std::max (f.seqWidth, f.open);
        f.width = std::max (f.width, w);

        if (f.seqNullable)
        {
            f.nullable = true;
            f.pass = std::max (f.pass, f.seqPass);
        }

        f.seqWidth = f.open = f.seqPass = 0.0;
        f.seqNullable = true;
        f.hasLast = false;
    };

    const auto size = pattern.size();

    for (size_t i = 0; i < size; ++i)
    {
        const auto c = pattern[i];

        if (c == (C) '\\')
        {
            ++i;
            const auto e = i < size ? pattern[i] : (C) 0;
            const bool assertion = e == (C) 'b' || e == (C) 'B';
            addAtom (Atom { 1.0, 1.0, assertion });
        }
        else if (c == (C) '[')
        {
            size_t j = i + 1;
            if (j < size && pattern[j] == (C) '^') ++j;
            if (j < size && pattern[j] == (C) ']') ++j;
            while (j < size && pattern[j] != (C) ']')
                j += pattern[j] == (C) '\\' ? 2 : 1;
            i = j;
            addAtom (Atom { 1.0, 1.0, false });
        }
        else if (c == (C) '(')
        {
            Frame f;

            if (i + 2 < size && pattern[i + 1] == (C) '?')
            {
                f.lookahead = pattern[i + 2] == (C) '=' || pattern[i + 2] == (C) '!';
                i += 2;
            }

            frames.push_back (f);
        }
        else if (c == (C) ')' && frames.size() > 1)
        {
            auto f = frames.back();
            frames.pop_back();
            endAlternative (f);
            const auto alternatives = (double) f.alternatives;
            Atom a;
            a.width = add (add (f.width, alternatives), 2.0);
            a.nullable = f.lookahead || f.nullable;
            a.pass = f.lookahead ? a.width : add (add (f.pass, alternatives), 2.0);
            addAtom (a);
        }
        else if (c == (C) '|')
        {
            auto& f = frames.back();
            endAlternative (f);
            ++f.alternatives;
        }
        else if (c == (C) '*' || c == (C) '?')
            quantify (1.0, true);
        else if (c == (C) '+')
            quantify (1.0, false);
        else if (c == (C) '{')
        {
            if (const auto counts = readCounts (pattern, i, cap))
            {
                quantify (counts->times, counts->optional);
                i = counts->end;
            }
            else
                addAtom (Atom { 1.0, 1.0, false });
        }
        else
        {
            const bool assertion = c == (C) '^' || c == (C) '$';
            addAtom (Atom { 1.0, 1.0, assertion });
        }
    }

    while (frames.size() > 1)
    {
        auto f = frames.back();
        frames.pop_back();
        endAlternative (f);
        addAtom (Atom { add (f.width, 2.0), 0.0, false });
    }

    endAlternative (frames.back());
    return frames.back().width;
}

// The size of a pattern's compiled forms, in units of about one state: an
// atom one, a class its length, a group its content and two, a repetition
// its atom twice and a counted one its atom times its largest count (the
// compilers copy the atom that often). An upper bound, capped.
template <typename C>
double compiledUnits (const std::basic_string<C>& pattern)
{
    static constexpr double cap = 1.0e12;

    // Per open group: the sum so far and the last atom's size.
    struct Frame
    {
        double sum = 0.0, last = 0.0;
    };

    std::vector<Frame> frames (1);

    const auto addAtom = [&] (double units)
    {
        auto& f = frames.back();
        f.sum = std::min (cap, f.sum + units);
        f.last = units;
    };

    const auto repeat = [&] (double count)
    {
        auto& f = frames.back();
        const auto repeated = std::min (cap, f.last * count + 2.0);
        f.sum = std::min (cap, f.sum - f.last + repeated);
        f.last = repeated;
    };

    const auto size = pattern.size();

    for (size_t i = 0; i < size; ++i)
    {
        const auto c = pattern[i];

        if (c == (C) '\\')
        {
            ++i;
            addAtom (1.0);
        }
        else if (c == (C) '[')
        {
            size_t j = i + 1;
            if (j < size && pattern[j] == (C) '^') ++j;
            if (j < size && pattern[j] == (C) ']') ++j;
            while (j < size && pattern[j] != (C) ']')
                j += pattern[j] == (C) '\\' ? 2 : 1;
            addAtom ((double) (std::min (j, size) - i + 1));
            i = j;
        }
        else if (c == (C) '(')
            frames.push_back ({});
        else if (c == (C) ')' && frames.size() > 1)
        {
            const auto inner = frames.back().sum;
            frames.pop_back();
            addAtom (std::min (cap, inner + 2.0));
        }
        else if (c == (C) '|')
        {
            frames.back().sum = std::min (cap, frames.back().sum + 1.0);
            frames.back().last = 0.0;
        }
        else if (c == (C) '*' || c == (C) '+' || c == (C) '?')
            repeat (2.0);
        else if (c == (C) '{')
        {
            if (const auto counts = readCounts (pattern, i, cap))
            {
                repeat (counts->times);
                i = counts->end;
            }
            else
                addAtom (1.0);
        }
        else
            addAtom (1.0);
    }

    double total = 0.0;

    for (const auto& f : frames)
        total = std::min (cap, total + f.sum);

    return std::max (1.0, total);
}

// Whether the pattern's compilation stays shallow and its search's walk
// narrow: its length, the nesting of its groups (outside character classes,
// escapes skipped) and its span.
template <typename C>
bool isPatternAcceptable (const std::basic_string<C>& pattern)
{
    if (pattern.size() > (size_t) GuardedRegex<C>::maxPatternLength)
        return false;

    int depth = 0;
    bool inClass = false;

    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const auto c = pattern[i];

        if (c == (C) '\\')
            ++i;
        else if (inClass)
            inClass = c != (C) ']';
        else if (c == (C) '[')
            inClass = true;
        else if (c == (C) '(' && ++depth > GuardedRegex<C>::maxPatternDepth)
            return false;
        else if (c == (C) ')')
            depth = juce::jmax (0, depth - 1);
    }

    return patternSpan (pattern) <= (double) GuardedRegex<C>::maxPatternSpan;
}

// A back-reference (\1 ... \9) outside a character class.
template <typename C>
bool hasBackReference (const std::basic_string<C>& pattern)
{
    bool inClass = false;

    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const auto c = pattern[i];

        if (c == (C) '\\')
        {
            if (! inClass && i + 1 < pattern.size() && pattern[i + 1] >= (C) '1' && pattern[i + 1] <= (C) '9')
                return true;

            ++i;
        }
        else if (inClass)
            inClass = c != (C) ']';
        else if (c == (C) '[')
            inClass = true;
    }

    return false;
}

template <typename C>
std::optional<std::basic_regex<C>> compile (const std::basic_string<C>& pattern, std::regex_constants::syntax_option_type extraFlags = {})
{
    try
    {
        return std::basic_regex<C> (pattern, std::regex_constants::ECMAScript | extraFlags);
    }
    catch (...)
    {
        return std::nullopt;
    }
}

// Thrown by a search that has run past its deadline.
struct SearchTimedOut
{
};

// The search worker running on this thread (null on any other thread). A
// static TLS model, as the deadline's counters have: reading them never
// allocates, also on an audio thread's first search.
thread_local const juce::Thread* searchWorker __attribute__ ((tls_model ("initial-exec"))) = nullptr;
thread_local uint32_t workerSteps __attribute__ ((tls_model ("initial-exec"))) = 0;

// The searches walk the text through this iterator: every step of it counts
// as work of the run on the searching thread (ScriptDeadline), so a pattern
// whose search backtracks without end ("(a|aa)*b" on a long run of "a"s),
// or a non-recursive pass that visits many states per character, stops at
// the run's deadline, as does a search whose thread is asked to exit.
template <typename C>
class CountedIterator
{
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = C;
    using difference_type = std::ptrdiff_t;
    using pointer = const C*;
    using reference = const C&;

    CountedIterator() = default;
    explicit CountedIterator (const C* position) noexcept : p (position) {}

    reference operator*() const
    {
        step();
        return *p;
    }

    CountedIterator& operator++()
    {
        step();
        ++p;
        return *this;
    }

    CountedIterator operator++ (int)
    {
        auto before = *this;
        ++*this;
        return before;
    }

    CountedIterator& operator--()
    {
        step();
        --p;
        return *this;
    }

    CountedIterator operator-- (int)
    {
        auto before = *this;
        --*this;
        return before;
    }

    bool operator== (const CountedIterator& other) const noexcept { return p == other.p; }
    bool operator!= (const CountedIterator& other) const noexcept { return p != other.p; }

    const C* get() const noexcept { return p; }

private:
    static void step()
    {
        if (ScriptDeadline::spend())
            throw SearchTimedOut();

        // Only a search worker is asked to exit (asking JUCE which thread
        // this is would take a lock on an audio thread): now and then.
        if (searchWorker != nullptr && (++workerSteps & 4095u) == 0 && searchWorker->threadShouldExit())
            throw SearchTimedOut();
    }

    const C* p = nullptr;
};

template <typename C>
using Group = typename GuardedRegex<C>::Group;

using Walk = GuardedRegexWalk;

// The recursive search: the whole match and its groups, again and again on
// the text after the match (the text after an empty match one character
// further on), as the walk says (see GuardedRegexWalk). maxCount 1 gives the
// first match only. Throws SearchTimedOut past the deadline; any other
// failure of the library ends the walk.
template <typename C>
void collectMatches (const C* begin, const C* end, const std::basic_regex<C>& re,
                     std::regex_constants::match_flag_type flags, int maxCount, Walk walk,
                     std::vector<Group<C>>& groups)
{
    const auto* start = begin;
    int count = 0;

    // The flags of a search from a place: the characters before it seen,
    // unless each search sees the remaining text alone.
    const auto flagsFrom = [&] (const C* from)
    {
        return from == begin || walk == Walk::remainingTextAlone ? flags : flags | std::regex_constants::match_prev_avail;
    };

    try
    {
        std::match_results<CountedIterator<C>> m;

        // Adds the match; false once no more are wanted.
        const auto take = [&]
        {
            if (++count >= GuardedRegex<C>::maxMatches)
                return false;

            for (size_t i = 0; i < m.size(); ++i)
            {
                if (m[i].matched)
                    groups.push_back ({ (size_t) (m[i].first.get() - begin), (size_t) (m[i].second.get() - begin), true });
                else
                    groups.push_back ({});
            }

            return count < maxCount;
        };

        while (start <= end && std::regex_search (CountedIterator<C> (start), CountedIterator<C> (end), m, re, flagsFrom (start)))
        {
            if (! take())
                break;

            const auto* first = m[0].first.get();
            const auto* second = m[0].second.get();

            if (second != first)
            {
                start = second;
                continue;
            }

            if (second == end)
                break;

            // As the library's own iterator walks: after an empty match, a
            // match that is not empty at the same place comes first.
            if (walk == Walk::asIterator
                && std::regex_search (CountedIterator<C> (first), CountedIterator<C> (end), m, re,
                                      flagsFrom (first) | std::regex_constants::match_not_null
                                          | std::regex_constants::match_continuous))
            {
                if (! take())
                    break;

                start = m[0].second.get();
                continue;
            }

            start = second + 1;
        }
    }
    catch (const SearchTimedOut&)
    {
        throw;
    }
    catch (...)
    {
    }
}

// A search on a thread of its own, with the stack it needs. It owns what it
// searches, so that a caller whose wait ended may leave it to end by itself.
template <typename C>
class SearchThread : public juce::Thread
{
public:
    SearchThread (std::basic_string_view<C> t, const std::basic_regex<C>& r, std::regex_constants::match_flag_type f,
                  int max, Walk w, double seconds)
        : juce::Thread ("Regex Search", workerStackBytes), text (t), re (r), flags (f), maxCount (max), walk (w),
          limitSeconds (seconds)
    {
    }

    ~SearchThread() override { stopThread (-1); }

    void run() override
    {
        // The caller's deadline holds here as well.
        const ScriptDeadline::Scope scope (limitSeconds);
        searchWorker = this;

        try
        {
            collectMatches (text.data(), text.data() + text.size(), re, flags, maxCount, walk, result);
        }
        catch (const SearchTimedOut&)
        {
            timedOut = true;
        }
    }

    const std::basic_string<C> text;
    const std::basic_regex<C> re;
    const std::regex_constants::match_flag_type flags;
    const int maxCount;
    const Walk walk;
    const double limitSeconds;
    std::vector<Group<C>> result;
    std::atomic<bool> timedOut { false };
};

// Searches whose caller stopped waiting: told to exit, they end at their
// next step; the next search (or the end of the process) lets them go.
struct LeftSearches
{
    void add (std::unique_ptr<juce::Thread> t)
    {
        const std::lock_guard<std::mutex> sl (lock);
        threads.push_back (std::move (t));
    }

    void releaseEnded()
    {
        std::vector<std::unique_ptr<juce::Thread>> ended;

        {
            const std::lock_guard<std::mutex> sl (lock);

            for (auto it = threads.begin(); it != threads.end();)
            {
                if (! (*it)->isThreadRunning())
                {
                    ended.push_back (std::move (*it));
                    it = threads.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }
    }

    std::mutex lock;
    std::vector<std::unique_ptr<juce::Thread>> threads;
};

LeftSearches& getLeftSearches()
{
    static LeftSearches searches;
    return searches;
}

// The recursive search where the stack holds it: on the calling thread when
// the stack left there suffices, else on the worker (never from an audio
// thread); tooLong beyond. The wait for the worker ends at the calling
// thread's deadline.
template <typename C>
typename GuardedRegex<C>::Outcome searchWithStack (std::basic_string_view<C> text, size_t patternLength,
                                                   const std::basic_regex<C>& re,
                                                   std::regex_constants::match_flag_type flags, int maxCount,
                                                   Walk walk, bool onAudioThread, std::vector<Group<C>>& groups)
{
    using O = typename GuardedRegex<C>::Outcome;

#if defined (__SANITIZE_THREAD__)
    // The thread sanitizer keeps its own record of the calls, of 65536
    // frames, which the search's recursion (some frames per character and
    // pattern step) must not outgrow: it would crash the sanitizer.
    if (text.size() * (patternLength + 1) > 32768)
        return O::tooLong;
#endif

    const auto needed = getStackNeeded (text.size(), patternLength);

    if (needed <= ScopedCallDepth::getStackLeft() / 2)
    {
        try
        {
            collectMatches (text.data(), text.data() + text.size(), re, flags, maxCount, walk, groups);
            return O::done;
        }
        catch (const SearchTimedOut&)
        {
            groups.clear();
            return O::timedOut;
        }
    }

    if (onAudioThread || needed > workerStackBytes / 2)
        return O::tooLong;

    const auto seconds = ScriptDeadline::secondsLeft();

    if (! (seconds > 0.0))
        return O::timedOut;

    auto& left = getLeftSearches();
    left.releaseEnded();

    auto thread = std::make_unique<SearchThread<C>> (text, re, flags, maxCount, walk,
                                                     juce::jmin (seconds, GuardedRegex<C>::maxSeconds));

    if (! thread->startThread())
        return O::tooLong;

    const auto waitMs = (int) std::ceil (juce::jmin (seconds, GuardedRegex<C>::maxSeconds) * 1000.0) + workerGraceMs;

    if (! thread->waitForThreadToExit (waitMs))
    {
        // Not scheduled in time: it ends at its next step, without us.
        thread->signalThreadShouldExit();
        left.add (std::move (thread));
        return O::timedOut;
    }

    if (thread->timedOut.load())
        return O::timedOut;

    groups = std::move (thread->result);
    return O::done;
}

} // namespace

//==============================================================================
template <typename C>
struct GuardedRegex<C>::Compiled
{
    Text pattern;
    bool backReference = false;

    // The pattern's size for the stack its searches take: its length, or
    // its span where that is wider.
    size_t units = 0;

    // The grammar's recursive search, with its groups.
    std::optional<std::basic_regex<C>> recursive;

    // The linear-time engine's form of the pattern: every search it can
    // answer goes there (null for back-references and look-aheads).
    std::unique_ptr<LinearRegex<C>> linear;

    // Whether the pattern may match the empty text.
    bool nullable = true;

    // For a pattern the linear engine does not take: the non-recursive
    // searches (anywhere: any text before the pattern, matched from the
    // start; the whole text), or with back-references the recursive
    // whole-text search. Made with the rest, as the object is shared.
    std::optional<std::basic_regex<C>> anywhere, whole, recursiveWhole;

    // Null for a refused pattern or one the library rejects.
    static std::shared_ptr<const Compiled> make (const Text& pattern)
    {
        if (! isPatternAcceptable (pattern))
            return {};

        auto c = std::make_shared<Compiled>();
        c->pattern = pattern;
        c->backReference = hasBackReference (pattern);
        c->units = juce::jmax (pattern.size(), (size_t) patternSpan (pattern));
        c->recursive = compile<C> (pattern);

        // The pattern alone must compile: "a)(b" is no pattern, though a
        // text wrapped round it would be one. The grammar's compiler decides
        // what is a pattern; the linear engine then takes what it can
        // express.
        if (! c->recursive)
            return {};

        if (! c->backReference)
        {
            const auto translation = translateToLinearRegex (pattern);

            if (translation.translated && translation.numGroups == (int) c->recursive->mark_count())
            {
                auto linear = std::make_unique<LinearRegex<C>> (translation);

                if (linear->isValid())
                {
                    linear->warmUp();
                    c->linear = std::move (linear);
                    c->nullable = translation.nullable;
                }
            }
        }

        if (c->backReference)
            c->recursiveWhole = compile<C> (widen<C> ("(?:") + pattern + widen<C> (")$"));
        else if (c->linear == nullptr)
            c->makeNonRecursive();

        return c;
    }

    void makeNonRecursive()
    {
        anywhere = compile<C> (widen<C> ("[\\s\\S]*(?:") + pattern + widen<C> (")"), std::regex_constants::__polynomial);
        whole = compile<C> (pattern, std::regex_constants::__polynomial);
    }
};

namespace
{

// The time a pattern's compilation may take, before it starts: the
// standard library's forms and RE2's grow with the pattern's states
// (compiledUnits), and a char class of the library costs a table of every
// byte. Measured on a loaded machine for two of the library's forms and
// RE2's together: at most about 1.1 us per state (".{1000}"), 27 us per
// char class ("[a-z0-9_]" 200 times), 2 us per wide one; the bound is about
// twice that.
template <typename C>
double compileSecondsBound (const std::basic_string<C>& pattern) noexcept
{
    static constexpr double secondsPerUnit = 2.0e-6;
    static constexpr double secondsPerClass = std::is_same_v<C, char> ? 50.0e-6 : 4.0e-6;
    double classes = 0.0;

    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const auto c = pattern[i];

        if (c == (C) '[')
            classes += 1.0;
        else if (c == (C) '\\' && i + 1 < pattern.size())
        {
            const auto e = pattern[++i];
            classes += (e == (C) 'w' || e == (C) 'W' || e == (C) 'd' || e == (C) 'D' || e == (C) 's' || e == (C) 'S') ? 1.0 : 0.0;
        }
    }

    return compiledUnits (pattern) * secondsPerUnit + classes * secondsPerClass;
}

} // namespace

// The compiled patterns of the process by their text: a pattern a script
// searches for again and again (in each note callback, say) is compiled
// once, and an audio thread finds what another thread compiled. Bounded:
// past maxEntries, or maxUnits of the patterns' states (compiledUnits), it
// starts again (an audio thread adds only while there is room);
// RE2 holds at most LinearRegex::maxMemoryBytes per pattern. The audio
// threads only try its lock.
template <typename C>
class GuardedRegex<C>::Patterns
{
public:

    static constexpr size_t maxEntries = 64;
    static constexpr double maxUnits = 262144.0;

    // Whether the pattern was found (a null result: a refused pattern). The
    // look-up by a view makes no copy of the pattern.
    bool find (View pattern, bool mayWait, std::shared_ptr<const Compiled>& result)
    {
        std::unique_lock<std::mutex> sl (lock, std::defer_lock);

        if (mayWait)
            sl.lock();
        else if (! sl.try_lock())
            return false;

        const auto it = entries.find (pattern);

        if (it == entries.end())
            return false;

        result = it->second.compiled;
        return true;
    }

    void add (const Text& pattern, const std::shared_ptr<const Compiled>& compiled, bool mayWait)
    {
        std::unique_lock<std::mutex> sl (lock, std::defer_lock);

        if (mayWait)
            sl.lock();
        else if (! sl.try_lock())
            return;

        const auto weight = compiledUnits (pattern);

        if (weight > maxUnits)
            return;

        if (entries.size() >= maxEntries || units + weight > maxUnits)
        {
            // An audio thread leaves a full table as it is: the patterns a
            // clear lets go of would be freed there (up to maxUnits of
            // states, compiled by other threads without its deadline).
            if (! mayWait)
                return;

            // What the searches under way hold stays alive with them.
            entries.clear();
            units = 0.0;
        }

        if (entries.find (View (pattern)) == entries.end())
        {
            // The key views the entry's own copy of the text, which stays
            // where it is while the table rehashes.
            Entry e { std::make_unique<const Text> (pattern), compiled };
            const View key (*e.text);
            entries.emplace (key, std::move (e));
            units += weight;
        }

        ProcessWide<Patterns>::keepUntilExit();
    }

private:
    struct Entry
    {
        std::unique_ptr<const Text> text;
        std::shared_ptr<const Compiled> compiled;
    };

    std::mutex lock;
    std::unordered_map<View, Entry> entries;
    double units = 0.0;
};

template <typename C>
GuardedRegex<C>::GuardedRegex (View patternView, bool audioThread, double callbackBudgetMs)
    : onAudioThread (audioThread),
      deadline (audioThread && callbackBudgetMs > 0.0 ? juce::jmin (maxSeconds, callbackBudgetMs * 0.001 * audioThreadShare)
                                                      : maxSeconds)
{
    // A pattern compiled before is taken as it is (the table holds only
    // patterns that passed the checks below, or none for those the library
    // rejects): the checks walk the pattern on the heap.
    auto& patterns = ProcessWide<Patterns>::get();

    if (patterns.find (patternView, ! onAudioThread, compiled))
        return;

    const Text pattern (patternView);

    // A refused pattern is none, whatever the time.
    if (! isPatternAcceptable (pattern))
        return;

    // A compilation cannot be stopped once it runs: it starts only when it
    // ends before the deadline (on an audio thread a share of the block's),
    // else every search of this object says it stopped.
    if (! (compileSecondsBound (pattern) <= ScriptDeadline::secondsLeft()))
    {
        compileTimedOut = true;
        return;
    }

    compiled = Compiled::make (pattern);
    patterns.add (pattern, compiled, ! onAudioThread);
}

template <typename C>
bool GuardedRegex<C>::isLinear() const noexcept
{
    return compiled != nullptr && compiled->linear != nullptr;
}

template <typename C>
typename GuardedRegex<C>::Outcome GuardedRegex<C>::findLinear (View text, int maxCount, std::vector<Group>& groups,
                                                               GuardedRegexWalk walk, bool& answered) const
{
    answered = false;

    if (compiled == nullptr || compiled->linear == nullptr)
        return Outcome::done;

    // After an empty match the library's iterator asks for a match that is
    // not empty at the same place, which the linear engine cannot: patterns
    // that may match nothing walk that way on the grammar's path.
    if (walk == Walk::asIterator && compiled->nullable)
        return Outcome::done;

    using Linear = LinearRegex<C>;
    const typename Linear::Subject subject (text);

    if (! subject.isSearchable())
        return Outcome::done;

    answered = true;
    const auto& linear = *compiled->linear;

    // A text without any match is known after the search of growing
    // prefixes.
    bool any = false;

    if (linear.matches (subject, false, any) == Linear::Outcome::timedOut)
        return Outcome::timedOut;

    if (! any)
        return Outcome::done;

    const auto end = text.size();
    size_t start = 0;
    int count = 0;
    std::vector<typename Linear::Group> match;

    while (start <= end)
    {
        if (linear.findFrom (subject, start, walk == Walk::remainingTextAlone, match) == Linear::Outcome::timedOut)
        {
            groups.clear();
            return Outcome::timedOut;
        }

        if (match.empty() || ++count >= maxMatches)
            break;

        for (const auto& g : match)
            groups.push_back ({ g.start, g.end, g.matched });

        if (count >= maxCount)
            break;

        const auto first = match[0].start, second = match[0].end;

        if (second != first)
        {
            start = second;
            continue;
        }

        if (second == end)
            break;

        start = second + 1;
    }

    return Outcome::done;
}

template <typename C>
GuardedRegex<C>::~GuardedRegex() = default;

template <typename C>
bool GuardedRegex<C>::isValid() const noexcept
{
    return compiled != nullptr || compileTimedOut;
}

template <typename C>
size_t GuardedRegex<C>::getNumGroups() const noexcept
{
    return compiled != nullptr ? compiled->recursive->mark_count() + 1 : 1;
}

template <typename C>
typename GuardedRegex<C>::Outcome GuardedRegex<C>::matches (View text, bool wholeText, bool& result) const
{
    result = false;

    if (compileTimedOut)
        return Outcome::timedOut;

    if (compiled == nullptr)
        return Outcome::done;

    if (compiled->linear != nullptr)
    {
        using Linear = LinearRegex<C>;
        const typename Linear::Subject subject (text);

        if (subject.isSearchable())
            return compiled->linear->matches (subject, wholeText, result) == Linear::Outcome::timedOut ? Outcome::timedOut
                                                                                                      : Outcome::done;
    }

    // The pass over the text is work of the run.
    if (ScriptDeadline::spend ((uint32_t) juce::jmin (text.size(), (size_t) 0xffffffu)))
        return Outcome::timedOut;

    const auto* begin = text.data();
    const auto* end = begin + text.size();

    if (compiled->backReference)
    {
        // Back-references need the recursive search: for the whole text,
        // the pattern up to the text's end, from its start.
        const auto& re = wholeText ? compiled->recursiveWhole : compiled->recursive;

        if (! re)
            return Outcome::done;

        std::vector<Group> groups;
        const auto outcome = searchWithStack<C> (text, compiled->units, *re,
                                                 wholeText ? std::regex_constants::match_continuous
                                                           : std::regex_constants::match_default,
                                                 1, Walk::afterMatch, onAudioThread, groups);
        result = outcome == Outcome::done && ! groups.empty();
        return outcome;
    }

    // One pass over the text in the library's non-recursive mode, whose
    // walk without a character recurses with the pattern's span.
    if (compiled->units * stackBytesPerState + stackMargin > ScopedCallDepth::getStackLeft())
        return Outcome::tooLong;

    // A pattern of the linear engine comes here only for a wide text it
    // cannot search (a value that is no code point): its non-recursive
    // forms are made for this search, within the deadline.
    std::unique_ptr<Compiled> own;
    const Compiled* forms = compiled.get();

    if (compiled->linear != nullptr)
    {
        if (! (compileSecondsBound (compiled->pattern) <= ScriptDeadline::secondsLeft()))
            return Outcome::timedOut;

        own = std::make_unique<Compiled>();
        own->pattern = compiled->pattern;
        own->makeNonRecursive();
        forms = own.get();
    }

    const auto& re = wholeText ? forms->whole : forms->anywhere;

    if (! re)
        return Outcome::done;

    try
    {
        result = wholeText ? std::regex_match (CountedIterator<C> (begin), CountedIterator<C> (end), *re)
                           : std::regex_search (CountedIterator<C> (begin), CountedIterator<C> (end), *re,
                                                std::regex_constants::match_continuous);
    }
    catch (const SearchTimedOut&)
    {
        result = false;
        return Outcome::timedOut;
    }
    catch (...)
    {
        result = false;
    }

    return Outcome::done;
}

template <typename C>
typename GuardedRegex<C>::Outcome GuardedRegex<C>::find (View text, int maxCount, std::vector<Group>& groups, Walk walk) const
{
    groups.clear();

    if (compileTimedOut)
        return Outcome::timedOut;

    if (compiled == nullptr || maxCount <= 0)
        return Outcome::done;

    bool answered = false;
    const auto linearOutcome = findLinear (text, juce::jmin (maxCount, maxMatches), groups, walk, answered);

    if (answered)
        return linearOutcome;

    // A text without any match is known after one pass without recursion.
    if (! compiled->backReference)
    {
        bool any = false;

        if (const auto outcome = matches (text, false, any); outcome != Outcome::done || ! any)
            return outcome;
    }
    else if (ScriptDeadline::spend ((uint32_t) juce::jmin (text.size(), (size_t) 0xffffffu)))
    {
        return Outcome::timedOut;
    }

    const auto outcome = searchWithStack<C> (text, compiled->units, *compiled->recursive,
                                             std::regex_constants::match_default, juce::jmin (maxCount, maxMatches),
                                             walk, onAudioThread, groups);

    if (outcome != Outcome::done)
        groups.clear();

    return outcome;
}

template class GuardedRegex<char>;
template class GuardedRegex<wchar_t>;

bool utf8View (const juce::String& s, std::string_view& view) noexcept
{
    // JUCE keeps its strings as UTF-8: the raw pointer is the string's own
    // buffer. Its bytes are checked once, before any walk.
    const auto* bytes = s.toRawUTF8();
    const auto size = s.getNumBytesAsUTF8();

    if (size > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
    {
        view = {};
        return false;
    }

    view = std::string_view (bytes, size);
    return true;
}

} // namespace vantor
