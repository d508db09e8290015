// The Engine object's regular expressions, number formatting, text widths
// and sorting (see ScriptingApiEngine.h).

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/classes/ScriptSort.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <locale>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vantor::ScriptingApi
{

namespace
{

using Matches = std::vector<std::string>;

// At most this many matches are collected (the 100000th ends the search).
constexpr int maxMatches = 100000;

// The stack the standard library's recursive search takes: per character
// of text and per character of pattern at most this many bytes (measured:
// "(a|b)*c" takes 500 to 800 bytes per character of text in a release
// build, sanitizer builds more), plus a margin for the frames around it.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
constexpr size_t stackBytesPerStep = 512;
#else
constexpr size_t stackBytesPerStep = 192;
#endif
constexpr size_t stackMargin = 64 * 1024;

// The stack of the worker thread that searches long texts. Only the pages
// the search touches are ever committed.
constexpr size_t workerStackBytes = (size_t) 512 << 20;

size_t getStackNeeded (size_t textBytes, size_t patternBytes) noexcept
{
    const auto perCharacter = (patternBytes + 1) * stackBytesPerStep;

    if (textBytes > (std::numeric_limits<size_t>::max() - stackMargin) / perCharacter)
        return std::numeric_limits<size_t>::max();

    return textBytes * perCharacter + stackMargin;
}

// Whether the pattern's compilation stays shallow: its length and the
// nesting of its groups (outside character classes, escapes skipped).
bool isPatternAcceptable (const std::string& pattern)
{
    if (pattern.size() > (size_t) Engine::maxPatternLength)
        return false;

    int depth = 0;
    bool inClass = false;

    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const auto c = pattern[i];

        if (c == '\\')
            ++i;
        else if (inClass)
            inClass = c != ']';
        else if (c == '[')
            inClass = true;
        else if (c == '(' && ++depth > Engine::maxPatternDepth)
            return false;
        else if (c == ')')
            depth = juce::jmax (0, depth - 1);
    }

    return true;
}

// A back-reference (\1 ... \9) outside a character class.
bool hasBackReference (const std::string& pattern)
{
    bool inClass = false;

    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const auto c = pattern[i];

        if (c == '\\')
        {
            if (! inClass && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9')
                return true;

            ++i;
        }
        else if (inClass)
            inClass = c != ']';
        else if (c == '[')
            inClass = true;
    }

    return false;
}

std::optional<std::regex> compile (const std::string& pattern, std::regex::flag_type extraFlags = {})
{
    try
    {
        return std::regex (pattern, std::regex::ECMAScript | extraFlags);
    }
    catch (...)
    {
        return std::nullopt;
    }
}

// Whether the pattern matches anywhere in the text, searched without
// recursion: one pass over the text with any prefix allowed before the
// pattern. Nothing for a pattern the library refuses in that mode.
std::optional<bool> searchWithoutRecursion (const std::string& text, const std::string& pattern)
{
    // The pattern alone first: "a)(b" is no pattern, though the wrapped
    // text would be one.
    if (! compile (pattern, std::regex_constants::__polynomial))
        return std::nullopt;

    const auto wrapped = compile ("[\\s\\S]*(?:" + pattern + ")", std::regex_constants::__polynomial);

    if (! wrapped)
        return std::nullopt;

    try
    {
        return std::regex_search (text, *wrapped, std::regex_constants::match_continuous);
    }
    catch (...)
    {
        return false;
    }
}

// Thrown by a search that has run past its deadline.
struct SearchTimedOut
{
};

// The search walks the text through this iterator: every step of it counts
// as work of the run on the searching thread (ScriptDeadline), so a pattern
// whose search backtracks without end ("(a|aa)*b" on a long run of "a"s)
// stops at the run's deadline, as does a search whose thread is asked to
// exit.
class CountedIterator
{
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountedIterator() = default;
    explicit CountedIterator (const char* position) noexcept : p (position) {}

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

    const char* get() const noexcept { return p; }

private:
    static void step()
    {
        if (ScriptDeadline::spend())
            throw SearchTimedOut();

        // Only a search worker is asked to exit (asking JUCE which thread
        // this is would take a lock on an audio thread): now and then.
        if (worker != nullptr && (++steps & 4095u) == 0 && worker->threadShouldExit())
            throw SearchTimedOut();
    }

    static inline thread_local uint32_t steps = 0;

public:
    // The search worker running on this thread (null on any other thread).
    static inline thread_local const juce::Thread* worker = nullptr;

private:

    const char* p = nullptr;
};

// The standard search: the whole match and its groups, again and again on
// the text after the match (the text after an empty match one character
// further on). maxCount 1 gives the first match only. Each later search
// sees the character before it, so "^" and "\b" keep their meaning in the
// whole text ("^a" finds one match in "aaa", not three). Throws
// SearchTimedOut past the deadline.
Matches collectMatches (const std::string& text, const std::regex& re, int maxCount)
{
    Matches result;
    const auto* begin = text.data();
    const auto* end = begin + text.size();
    const auto* start = begin;
    int count = 0;

    try
    {
        std::match_results<CountedIterator> m;

        while (start <= end
               && std::regex_search (CountedIterator (start), CountedIterator (end), m, re,
                                     start == begin ? std::regex_constants::match_default
                                                    : std::regex_constants::match_prev_avail))
        {
            if (++count >= maxMatches)
                break;

            for (size_t i = 0; i < m.size(); ++i)
                result.push_back (m[i].matched ? std::string (m[i].first.get(), m[i].second.get()) : std::string());

            if (count >= maxCount)
                break;

            const auto* first = m[0].first.get();
            const auto* second = m[0].second.get();

            if (second == first)
            {
                if (second == end)
                    break;

                start = second + 1;
            }
            else
            {
                start = second;
            }
        }
    }
    catch (const SearchTimedOut&)
    {
        throw;
    }
    catch (...)
    {
    }

    return result;
}

// A search on a thread of its own, with the stack it needs. It owns what it
// searches, so that a caller whose wait ended may leave it to end by itself.
class SearchThread : public juce::Thread
{
public:
    SearchThread (std::string t, const std::regex& r, int max, double seconds)
        : juce::Thread ("Regex Search", workerStackBytes), text (std::move (t)), re (r), maxCount (max), limitSeconds (seconds)
    {
    }

    ~SearchThread() override { stopThread (-1); }

    void run() override
    {
        // The caller's deadline holds here as well.
        const ScriptDeadline::Scope deadline (limitSeconds);
        CountedIterator::worker = this;

        try
        {
            result = collectMatches (text, re, maxCount);
        }
        catch (const SearchTimedOut&)
        {
            timedOut = true;
        }
    }

    const std::string text;
    const std::regex re;
    const int maxCount;
    const double limitSeconds;
    Matches result;
    std::atomic<bool> timedOut { false };
};

// Searches whose caller stopped waiting: told to exit, they end at their
// next step; the next search (or the end of the process) lets them go.
struct LeftSearches
{
    void add (std::unique_ptr<SearchThread> t)
    {
        const std::lock_guard<std::mutex> sl (lock);
        threads.push_back (std::move (t));
    }

    void releaseEnded()
    {
        std::vector<std::unique_ptr<SearchThread>> ended;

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
    std::vector<std::unique_ptr<SearchThread>> threads;
};

LeftSearches& getLeftSearches()
{
    static LeftSearches searches;
    return searches;
}

// The longest a search on the worker runs for a caller without a deadline.
constexpr double maxWorkerSeconds = 10.0;

// The time the worker gets beyond the deadline to notice it.
constexpr int workerGraceMs = 2000;

// The recursive search where the stack holds it; nothing when the text is
// too long for any stack here (or for the calling thread, on an audio
// thread, which starts no thread). Past the calling thread's deadline (on
// the worker as well) it throws the time-out text, which reaches the script
// as a located error; the wait for the worker is bounded by that deadline.
std::optional<Matches> searchWithStack (std::string text, const std::string& pattern, const std::regex& re,
                                        int maxCount, bool onAudioThread)
{
#if defined (__SANITIZE_THREAD__)
    // The thread sanitizer keeps its own record of the calls, of 65536
    // frames, which the search's recursion (some frames per character and
    // pattern step) must not outgrow: it would crash the sanitizer.
    if (text.size() * (pattern.size() + 1) > 32768)
        return std::nullopt;
#endif

    const auto needed = getStackNeeded (text.size(), pattern.size());

    if (needed <= ScopedCallDepth::getStackLeft() / 2)
    {
        try
        {
            return collectMatches (text, re, maxCount);
        }
        catch (const SearchTimedOut&)
        {
            ScriptDeadline::throwTimedOut();
        }
    }

    if (onAudioThread || needed > workerStackBytes / 2)
        return std::nullopt;

    const auto seconds = juce::jmin (ScriptDeadline::secondsLeft(), maxWorkerSeconds);

    if (! (seconds > 0.0))
        ScriptDeadline::throwTimedOut();

    auto& left = getLeftSearches();
    left.releaseEnded();

    auto thread = std::make_unique<SearchThread> (std::move (text), re, maxCount, seconds);

    if (! thread->startThread())
        return std::nullopt;

    const auto waitMs = (int) std::ceil (seconds * 1000.0) + workerGraceMs;

    if (! thread->waitForThreadToExit (waitMs))
    {
        // Not scheduled in time: it ends at its next step, without us.
        thread->signalThreadShouldExit();
        left.add (std::move (thread));
        ScriptDeadline::throwTimedOut();
    }

    if (thread->timedOut.load())
        ScriptDeadline::throwTimedOut();

    return std::move (thread->result);
}
} // namespace

//==============================================================================
bool Engine::matchesRegex (const juce::String& text, const juce::String& pattern) const
{
    auto t = text.toStdString();
    const auto p = pattern.toStdString();

    if (! isPatternAcceptable (p))
        return false;

    // The pass over the text is work of the run.
    ScriptDeadline::work ((uint32_t) juce::jmin (t.size(), (size_t) 0xffffffu));

    if (! hasBackReference (p))
        return searchWithoutRecursion (t, p).value_or (false);

    // Back-references need the recursive search.
    const auto re = compile (p);

    if (! re)
        return false;

    auto* mc = getMainController();
    const auto found = searchWithStack (std::move (t), p, *re, 1, ApiThreadCalls::isOnAudioThread (mc));

    if (! found)
    {
        if (mc != nullptr)
            mc->writeToConsole ("matchesRegex: the text is too long to search for this pattern", 1, getOwnerAsProcessor());

        return false;
    }

    return ! found->empty();
}

juce::var Engine::getRegexMatches (const juce::String& text, const juce::String& pattern) const
{
    auto t = text.toStdString();
    const auto p = pattern.toStdString();

    if (! isPatternAcceptable (p))
        return {};

    const auto re = compile (p);

    if (! re)
        return {};

    ScriptDeadline::work ((uint32_t) juce::jmin (t.size(), (size_t) 0xffffffu));

    // A text without any match is known after one pass without recursion.
    if (! hasBackReference (p) && ! searchWithoutRecursion (t, p).value_or (true))
        return {};

    auto* mc = getMainController();
    const auto found = searchWithStack (std::move (t), p, *re, maxMatches, ApiThreadCalls::isOnAudioThread (mc));

    if (! found)
    {
        if (mc != nullptr)
            mc->writeToConsole ("getRegexMatches: the text is too long to search for this pattern", 1, getOwnerAsProcessor());

        return {};
    }

    if (found->empty())
        return {};

    juce::Array<juce::var> list;
    ScriptValues::reserveElements (list, (juce::int64) found->size());

    for (const auto& s : *found)
        list.add (juce::String::fromUTF8 (s.data(), (int) s.size()));

    return juce::var (list);
}

juce::String Engine::doubleToString (double value, int digits)
{
    if (digits <= 0)
        return juce::String (value);

    // JUCE's own conversion cuts its text at 48 characters (1e300 with
    // three places would lose digits); places beyond 100 add nothing a
    // double holds.
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.setf (std::ios_base::fixed);
    out.precision (juce::jmin (digits, 100));
    out << value;
    return out.str();
}

juce::String Engine::intToHexString (int value)
{
    return juce::String::toHexString ((juce::uint32) value);
}

double Engine::getStringWidth (const juce::String& text, const juce::String& fontName, double fontSize,
                               double fontSpacing) const
{
    auto* mc = getMainController();

    // The font lock and the glyph cache belong to other threads.
    if (mc == nullptr || ApiThreadCalls::isOnAudioThread (mc))
        return 0.0;

    const auto size = ValueTreeReader::clampToFloat (fontSize, 0.0f);
    const auto spacing = ValueTreeReader::clampToFloat (fontSpacing, 0.0f);

    // A height beyond what a screen shows measures at that bound.
    const auto font = mc->getMeasuringFont (fontName, juce::jlimit (0.0f, 10000.0f, size), spacing);
    return (double) font.getStringWidthFloat (text);
}

bool Engine::sortWithFunction (const juce::var& arrayToSort, const juce::var& sortFunction)
{
    auto* array = arrayToSort.getArray();

    if (array == nullptr)
        return false;

    WeakCallbackHolder comparison (getScriptProcessor(), this, sortFunction, 2);

    if (! comparison.hasFunction() || ! comparison.hasEngine())
        return false;

    juce::var args[2];

    ScriptSort::sortArray (*array, [&] (const juce::var& a, const juce::var& b)
    {
        args[0] = a;
        args[1] = b;
        juce::var answer;
        comparison.callSync (args, 2, &answer);
        return ApiHelpers::toIntArgument (answer) < 0;
    });

    return true;
}

} // namespace vantor::ScriptingApi
