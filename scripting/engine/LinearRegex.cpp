// The translation of the engine's patterns into RE2's syntax and the
// searches bounded by the calling thread's deadline (see LinearRegex.h).

#include "scripting/engine/LinearRegex.h"
#include "scripting/engine/CallDepth.h"

#include <re2/re2.h>

#include <algorithm>
#include <type_traits>

namespace vantor
{

namespace
{

// A set of character codes as sorted, disjoint, closed ranges.
struct CodeSet
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;

    void add (uint32_t lo, uint32_t hi)
    {
        if (lo <= hi)
            ranges.push_back ({ lo, hi });
    }

    void add (const CodeSet& other) { ranges.insert (ranges.end(), other.ranges.begin(), other.ranges.end()); }

    void normalise()
    {
        std::sort (ranges.begin(), ranges.end());
        std::vector<std::pair<uint32_t, uint32_t>> merged;

        for (const auto& r : ranges)
        {
            if (! merged.empty() && (uint64_t) r.first <= (uint64_t) merged.back().second + 1)
                merged.back().second = std::max (merged.back().second, r.second);
            else
                merged.push_back (r);
        }

        ranges = std::move (merged);
    }

    CodeSet complement (uint32_t maxCode) const
    {
        auto sorted = *this;
        sorted.normalise();
        CodeSet c;
        uint64_t next = 0;

        for (const auto& r : sorted.ranges)
        {
            if (r.first > next)
                c.add ((uint32_t) next, r.first - 1);

            next = (uint64_t) r.second + 1;
        }

        if (next <= maxCode)
            c.add ((uint32_t) next, maxCode);

        return c;
    }
};

// The standard library's classes of the "C" locale, which its searches use
// for char and wide texts alike.
CodeSet digitCodes()
{
    CodeSet s;
    s.add ('0', '9');
    return s;
}

CodeSet wordCodes()
{
    CodeSet s;
    s.add ('0', '9');
    s.add ('A', 'Z');
    s.add ('_', '_');
    s.add ('a', 'z');
    return s;
}

CodeSet spaceCodes()
{
    CodeSet s;
    s.add (0x09, 0x0d); // tab, line feed, vertical tab, form feed, carriage return
    s.add (0x20, 0x20);
    return s;
}

void appendCode (std::string& out, uint32_t code)
{
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))
    {
        out += (char) code;
        return;
    }

    char buffer[16];
    std::snprintf (buffer, sizeof (buffer), "\\x{%x}", (unsigned) code);
    out += buffer;
}

template <typename C>
class Translator
{
public:
    explicit Translator (const std::basic_string<C>& p) : pattern (p) {}

    LinearRegexTranslation run()
    {
        LinearRegexTranslation t;
        const auto info = disjunction (0);

        if (! ok || position != pattern.size())
            return t;

        // Debian's RE2 skips ahead to the literal that starts every match,
        // but the one it factors out of alternatives ("\xc3a?|\xc3b") has
        // lost its Latin-1 flag: it then looks for the byte's UTF-8 form
        // and finds no match. An empty group in front leaves no such
        // literal to skip to.
        t.pattern = highByteLiteral ? "(?:)" + out : std::move (out);
        t.translated = true;
        t.nullable = info.nullable;
        t.numGroups = groups;
        return t;
    }

private:
    static constexpr bool wide = ! std::is_same_v<C, char>;
    static constexpr uint32_t maxCode = wide ? 0x10ffff : 0xff;

    // What a part of the pattern may do: match the empty text, hold a
    // capture group.
    struct Info
    {
        bool nullable = false;
        bool capture = false;
    };

    bool atEnd() const noexcept { return position >= pattern.size(); }
    C peek (size_t ahead = 0) const noexcept { return position + ahead < pattern.size() ? pattern[position + ahead] : (C) 0; }

    // A character of the pattern as its code: bytes as the standard library
    // compares them in ranges (signed) are handled there; here the plain code.
    static uint32_t codeOf (C c) noexcept
    {
        if constexpr (wide)
            return (uint32_t) c;
        else
            return (uint32_t) (unsigned char) c;
    }

    bool isCode (uint32_t code) const noexcept
    {
        if constexpr (wide)
            return code <= maxCode && (code < 0xd800 || code > 0xdfff);
        else
            return code <= maxCode;
    }

    void fail() noexcept { ok = false; }

    void emitSet (CodeSet set)
    {
        set.normalise();

        // RE2 reads a class of one character as that literal.
        if (! set.ranges.empty())
            noteLiteral (set.ranges.front().first == set.ranges.back().second ? set.ranges.front().first : 0);

        if constexpr (wide)
        {
            // RE2 searches UTF-8: no surrogates in its classes.
            CodeSet surrogates;
            surrogates.add (0xd800, 0xdfff);
            set = set.complement (maxCode);
            set.add (surrogates);
            set = set.complement (maxCode);
            set.normalise();
        }

        if (set.ranges.empty())
        {
            // Nothing: the negation of every code.
            out += "[^\\x{0}-";
            appendCodeInClass (maxCode);
            out += "]";
            return;
        }

        out += "[";

        for (const auto& r : set.ranges)
        {
            appendCodeInClass (r.first);

            if (r.second != r.first)
            {
                out += "-";
                appendCodeInClass (r.second);
            }
        }

        out += "]";
    }

    void appendCodeInClass (uint32_t code)
    {
        char buffer[16];
        std::snprintf (buffer, sizeof (buffer), "\\x{%x}", (unsigned) code);
        out += buffer;
    }

    // A literal byte beyond ASCII in a byte search (see run).
    void noteLiteral (uint32_t code) noexcept
    {
        if (! wide && code >= 0x80)
            highByteLiteral = true;
    }

    void emitLiteral (uint32_t code)
    {
        if (! isCode (code))
            return fail();

        noteLiteral (code);

        appendCode (out, code);
    }

    Info disjunction (int depth)
    {
        if (depth > 256)
        {
            fail();
            return {};
        }

        Info total;
        bool first = true;

        for (;;)
        {
            const auto a = alternative (depth);
            total.nullable = first ? a.nullable : (total.nullable || a.nullable);
            total.capture = total.capture || a.capture;
            first = false;

            if (! ok || peek() != (C) '|' || atEnd())
                return total;

            ++position;
            out += "|";
        }
    }

    Info alternative (int depth)
    {
        Info sequence { true, false };

        while (ok && ! atEnd() && peek() != (C) '|' && peek() != (C) ')')
        {
            const auto t = term (depth);
            sequence.nullable = sequence.nullable && t.nullable;
            sequence.capture = sequence.capture || t.capture;
        }

        return sequence;
    }

    static bool isQuantifier (C c) noexcept { return c == (C) '*' || c == (C) '+' || c == (C) '?' || c == (C) '{'; }

    Info term (int depth)
    {
        const auto c = peek();

        // Assertions take no quantifier (the standard library refuses one).
        if (c == (C) '^' || c == (C) '$' || (c == (C) '\\' && (peek (1) == (C) 'b' || peek (1) == (C) 'B')))
        {
            // RE2 finds "\B" inside a character's UTF-8 bytes.
            if (c == (C) '\\' && peek (1) == (C) 'B' && wide)
            {
                fail();
                return {};
            }

            if (c == (C) '\\')
            {
                out += peek (1) == (C) 'b' ? "\\b" : "\\B";
                position += 2;
            }
            else
            {
                out += c == (C) '^' ? "^" : "$";
                ++position;
            }

            if (isQuantifier (peek()) && ! atEnd())
                fail();

            return { true, false };
        }

        const auto start = out.size();
        auto info = atom (depth);

        while (ok && ! atEnd() && isQuantifier (peek()))
        {
            std::string quantifier;
            uint64_t minimum = 0;

            const auto q = peek();
            ++position;

            if (q == (C) '*')
                quantifier = "*";
            else if (q == (C) '+')
            {
                quantifier = "+";
                minimum = 1;
            }
            else if (q == (C) '?')
                quantifier = "?";
            else
            {
                // {n}, {n,}, {n,m}: RE2 takes counts up to 1000.
                const auto number = [this] (uint64_t& value)
                {
                    bool any = false;
                    value = 0;

                    while (! atEnd() && peek() >= (C) '0' && peek() <= (C) '9')
                    {
                        value = std::min<uint64_t> (value * 10 + (uint64_t) (peek() - (C) '0'), 1000000);
                        ++position;
                        any = true;
                    }

                    return any;
                };

                uint64_t n = 0, m = 0;

                if (! number (n))
                {
                    fail();
                    break;
                }

                quantifier = "{" + std::to_string (n);
                minimum = n;

                if (peek() == (C) ',' && ! atEnd())
                {
                    ++position;
                    quantifier += ",";

                    if (number (m))
                    {
                        if (m < n || m > 1000)
                        {
                            fail();
                            break;
                        }

                        quantifier += std::to_string (m);
                    }
                }

                if (peek() != (C) '}' || atEnd() || n > 1000)
                {
                    fail();
                    break;
                }

                ++position;
                quantifier += "}";
            }

            if (peek() == (C) '?' && ! atEnd())
            {
                ++position;
                quantifier += "?";
            }

            // A repetition of what may match nothing: the standard library
            // ends such a loop at an empty pass, where RE2 (and JavaScript)
            // go on with another alternative, so the two may choose other
            // matches ("(?:a?|.)+" over "a a"): no translation.
            if (info.nullable)
            {
                fail();
                break;
            }

            // Wrapped, so that a quantifier after a quantifier repeats the
            // repetition, as the standard library reads it.
            out.insert (start, "(?:");
            out += ")";
            out += quantifier;

            info.nullable = minimum == 0;
        }

        return info;
    }

    Info atom (int depth)
    {
        const auto c = peek();
        ++position;

        if (c == (C) '(')
        {
            bool capture = true;

            if (peek() == (C) '?' && ! atEnd())
            {
                if (peek (1) != (C) ':')
                {
                    // Look-aheads: no RE2 form.
                    fail();
                    return {};
                }

                position += 2;
                capture = false;
                out += "(?:";
            }
            else
            {
                ++groups;
                out += "(";
            }

            auto inner = disjunction (depth + 1);

            if (! ok || atEnd() || peek() != (C) ')')
            {
                fail();
                return {};
            }

            ++position;
            out += ")";
            inner.capture = inner.capture || capture;
            return inner;
        }

        if (c == (C) '.')
        {
            CodeSet excluded;
            excluded.add ('\n', '\n');
            excluded.add ('\r', '\r');

            if constexpr (wide)
                excluded.add (0x2028, 0x2029);

            emitSet (excluded.complement (maxCode));
            return {};
        }

        if (c == (C) '[')
        {
            bracket();
            return {};
        }

        if (c == (C) '\\')
        {
            CodeSet set;
            uint32_t code = 0;

            switch (escape (false, set, code))
            {
                case Escape::code: emitLiteral (code); break;
                case Escape::set: emitSet (set); break;
                case Escape::none: fail(); break;
            }

            return {};
        }

        if (c == (C) '{' || c == (C) '*' || c == (C) '+' || c == (C) '?' || c == (C) ')' || c == (C) '|')
        {
            fail();
            return {};
        }

        emitLiteral (codeOf (c));
        return {};
    }

    enum class Escape
    {
        code,
        set,
        none
    };

    // After a backslash: a character (code) or a class (set), as the
    // standard library's ECMAScript scanner reads it; none for what the
    // translation does not take (back-references, and what is not one of
    // the library's forms).
    Escape escape (bool inBracket, CodeSet& set, uint32_t& code)
    {
        if (atEnd())
            return Escape::none;

        const auto e = peek();
        ++position;

        switch ((int) e)
        {
            case '0': code = 0; return Escape::code;
            case 'b': code = 0x08; return inBracket ? Escape::code : Escape::none;
            case 'f': code = 0x0c; return Escape::code;
            case 'n': code = 0x0a; return Escape::code;
            case 'r': code = 0x0d; return Escape::code;
            case 't': code = 0x09; return Escape::code;
            case 'v': code = 0x0b; return Escape::code;
            case 'B': return Escape::none;
            case 'd': set = digitCodes(); return Escape::set;
            case 'D': set = digitCodes().complement (maxCode); return Escape::set;
            case 'w': set = wordCodes(); return Escape::set;
            case 'W': set = wordCodes().complement (maxCode); return Escape::set;
            case 's': set = spaceCodes(); return Escape::set;
            case 'S': set = spaceCodes().complement (maxCode); return Escape::set;

            case 'c':
                // The library takes the next character itself.
                if (atEnd())
                    return Escape::none;

                code = codeOf (peek());
                ++position;
                return Escape::code;

            case 'x':
            case 'u':
            {
                const int digits = e == (C) 'x' ? 2 : 4;
                uint32_t value = 0;

                for (int i = 0; i < digits; ++i)
                {
                    const auto h = peek();

                    if (atEnd() || ! ((h >= (C) '0' && h <= (C) '9') || (h >= (C) 'a' && h <= (C) 'f') || (h >= (C) 'A' && h <= (C) 'F')))
                        return Escape::none;

                    value = value * 16 + (uint32_t) (h <= (C) '9' ? h - (C) '0' : (h | 0x20) - (C) 'a' + 10);
                    ++position;
                }

                // A char search keeps the low byte of the value.
                code = wide ? value : (value & 0xff);
                return Escape::code;
            }

            default:
                break;
        }

        if (e >= (C) '1' && e <= (C) '9')
            return Escape::none;

        code = codeOf (e);
        return Escape::code;
    }

    // The value a range compares: the standard library compares chars as
    // signed values.
    static int64_t rangeValue (uint32_t code) noexcept
    {
        if constexpr (wide)
            return (int64_t) code;
        else
            return (int64_t) (signed char) (unsigned char) code;
    }

    void addRange (CodeSet& set, uint32_t from, uint32_t to)
    {
        const auto lo = rangeValue (from), hi = rangeValue (to);

        if (lo > hi)
            return fail();

        if constexpr (wide)
            set.add ((uint32_t) lo, (uint32_t) hi);
        else if (lo >= 0 || hi < 0)
            set.add ((uint32_t) (lo & 0xff), (uint32_t) (hi & 0xff));
        else
        {
            set.add ((uint32_t) (lo & 0xff), 0xff);
            set.add (0, (uint32_t) hi);
        }
    }

    // A bracket expression after its "[", by the standard library's rules:
    // "]" ends it (also at once: "[]" matches nothing), a "-" between two
    // characters makes a range, elsewhere it is one.
    void bracket()
    {
        const bool negated = peek() == (C) '^' && ! atEnd();

        if (negated)
            ++position;

        CodeSet set;
        enum class Last { none, character, klass } last = Last::none;
        uint32_t lastCode = 0;

        const auto pushCode = [&] (uint32_t code)
        {
            if (last == Last::character)
                set.add (lastCode, lastCode);

            last = Last::character;
            lastCode = code;
        };

        // The next item: a character, a class, a dash or the end.
        enum class Item { character, klass, dash, end, invalid };

        const auto next = [&] (uint32_t& code, CodeSet& klass) -> Item
        {
            if (atEnd())
                return Item::invalid;

            const auto c = peek();
            ++position;

            if (c == (C) ']')
                return Item::end;

            if (c == (C) '-')
                return Item::dash;

            if (c == (C) '[' && (peek() == (C) '.' || peek() == (C) ':' || peek() == (C) '=') && ! atEnd())
                return Item::invalid;

            if (c == (C) '\\')
            {
                switch (escape (true, klass, code))
                {
                    case Escape::code: return Item::character;
                    case Escape::set: return Item::klass;
                    case Escape::none: return Item::invalid;
                }
            }

            code = codeOf (c);
            return Item::character;
        };

        for (;;)
        {
            uint32_t code = 0;
            CodeSet klass;
            const auto item = next (code, klass);

            if (item == Item::invalid)
                return fail();

            if (item == Item::end)
                break;

            if (item == Item::character)
            {
                pushCode (code);
                continue;
            }

            if (item == Item::klass)
            {
                if (last == Last::character)
                    set.add (lastCode, lastCode);

                set.add (klass);
                last = Last::klass;
                continue;
            }

            // A dash.
            const auto before = position;
            uint32_t to = 0;
            CodeSet unused;
            const auto after = next (to, unused);

            if (after == Item::end)
            {
                pushCode ('-');
                set.add (lastCode, lastCode);
                return finishBracket (set, negated);
            }

            if (last == Last::klass || after == Item::invalid)
                return fail();

            if (last == Last::character)
            {
                if (after == Item::character)
                    addRange (set, lastCode, to);
                else if (after == Item::dash)
                    addRange (set, lastCode, '-');
                else
                    return fail();

                last = Last::none;
                continue;
            }

            // A dash after nothing or after a range: a character of its own,
            // and what follows is read again.
            position = before;
            pushCode ('-');
        }

        if (last == Last::character)
            set.add (lastCode, lastCode);

        finishBracket (set, negated);
    }

    void finishBracket (CodeSet& set, bool negated)
    {
        if (! ok)
            return;

        emitSet (negated ? set.complement (maxCode) : set);
    }

    const std::basic_string<C>& pattern;
    size_t position = 0;
    std::string out;
    bool ok = true;
    int groups = 0;
    bool highByteLiteral = false;
};

} // namespace

template <typename C>
LinearRegexTranslation translateToLinearRegex (const std::basic_string<C>& pattern)
{
    return Translator<C> (pattern).run();
}

template LinearRegexTranslation translateToLinearRegex (const std::string&);
template LinearRegexTranslation translateToLinearRegex (const std::wstring&);

//==============================================================================
template <typename C>
LinearRegex<C>::Subject::Subject (std::basic_string_view<C> text) : source (text.data()), sourceLength (text.size())
{
    if constexpr (! std::is_same_v<C, char>)
    {
        utf8.reserve (text.size());
        utf8Starts.reserve (text.size() + 1);

        for (const auto c : text)
        {
            const auto code = (uint32_t) c;

            if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || utf8.size() > 0xfffffff0u)
            {
                searchable = false;
                return;
            }

            utf8Starts.push_back ((uint32_t) utf8.size());

            if (code < 0x80)
                utf8 += (char) code;
            else if (code < 0x800)
            {
                utf8 += (char) (0xc0 | (code >> 6));
                utf8 += (char) (0x80 | (code & 0x3f));
            }
            else if (code < 0x10000)
            {
                utf8 += (char) (0xe0 | (code >> 12));
                utf8 += (char) (0x80 | ((code >> 6) & 0x3f));
                utf8 += (char) (0x80 | (code & 0x3f));
            }
            else
            {
                utf8 += (char) (0xf0 | (code >> 18));
                utf8 += (char) (0x80 | ((code >> 12) & 0x3f));
                utf8 += (char) (0x80 | ((code >> 6) & 0x3f));
                utf8 += (char) (0x80 | (code & 0x3f));
            }
        }

        utf8Starts.push_back ((uint32_t) utf8.size());
    }
}

template <typename C>
const char* LinearRegex<C>::Subject::data() const noexcept
{
    if constexpr (std::is_same_v<C, char>)
        return source;
    else
        return utf8.data();
}

template <typename C>
size_t LinearRegex<C>::Subject::size() const noexcept
{
    if constexpr (std::is_same_v<C, char>)
        return sourceLength;
    else
        return utf8.size();
}

template <typename C>
size_t LinearRegex<C>::Subject::toPosition (size_t byteOffset) const noexcept
{
    if constexpr (std::is_same_v<C, char>)
        return byteOffset;
    else
        return (size_t) (std::lower_bound (utf8Starts.begin(), utf8Starts.end(), (uint32_t) byteOffset) - utf8Starts.begin());
}

template <typename C>
size_t LinearRegex<C>::Subject::toByteOffset (size_t position) const noexcept
{
    if constexpr (std::is_same_v<C, char>)
        return position;
    else
        return utf8Starts[std::min (position, utf8Starts.size() - 1)];
}

//==============================================================================
template <typename C>
LinearRegex<C>::LinearRegex (const LinearRegexTranslation& translation)
{
    if (! translation.translated)
        return;

    RE2::Options options;
    options.set_log_errors (false);
    options.set_max_mem (maxMemoryBytes);
    options.set_encoding (std::is_same_v<C, char> ? RE2::Options::EncodingLatin1 : RE2::Options::EncodingUTF8);

    // Every character of the translation is ASCII; the grammar's meaning of
    // "." and of "^"/"$" (the text's ends only) is spelled out or RE2's own.
    auto compiled = std::make_unique<RE2> (translation.pattern, options);

    if (! compiled->ok() || compiled->NumberOfCapturingGroups() != translation.numGroups)
        return;

    // A search may simulate every instruction of the forward program at every
    // byte, and carry the groups along.
    stepsPerByte = (double) juce::jmax (1, compiled->ProgramSize()) + 2.0 * (translation.numGroups + 1);
    re = std::move (compiled);
}

template <typename C>
LinearRegex<C>::~LinearRegex() = default;

template <typename C>
int LinearRegex<C>::getNumGroups() const noexcept
{
    return re != nullptr ? re->NumberOfCapturingGroups() : 0;
}

template <typename C>
void LinearRegex<C>::warmUp() const
{
    if (re == nullptr)
        return;

    // The shapes of matches (anywhere and whole text, no groups) and of
    // findFrom (the match, its groups).
    const re2::StringPiece text ("warm up 0");
    re2::StringPiece whole;
    std::vector<re2::StringPiece> pieces ((size_t) re->NumberOfCapturingGroups() + 1);

    re->Match (text, 0, text.size(), RE2::UNANCHORED, nullptr, 0);
    re->Match (text, 0, text.size(), RE2::ANCHOR_BOTH, nullptr, 0);
    re->Match (text, 0, text.size(), RE2::UNANCHORED, &whole, 1);
    re->Match (text, 0, text.size(), RE2::ANCHOR_BOTH, pieces.data(), (int) pieces.size());
}

template <typename C>
size_t LinearRegex<C>::bytesWithinDeadline (size_t bytes, double passes) const noexcept
{
    // The search's steps count as work of the run; the run's stop flag and
    // deadline are read here.
    if (ScriptDeadline::spend ((uint32_t) juce::jmin (bytes, (size_t) 0xffffffu)) || ScriptDeadline::passed())
        return 0;

    const auto fit = ScriptDeadline::secondsLeft() / (stepsPerByte * passes * worstSecondsPerStep) - 1.0;

    if (! (fit >= 0.0))
        return 0;

    return fit >= (double) bytes ? bytes : (size_t) fit;
}

template <typename C>
typename LinearRegex<C>::Outcome LinearRegex<C>::matches (const Subject& text, bool wholeText, bool& result) const
{
    result = false;

    if (re == nullptr)
        return Outcome::done;

    const re2::StringPiece subject (text.data(), text.size());

    if (wholeText)
    {
        if (bytesWithinDeadline (subject.size(), 1.0) < subject.size())
            return Outcome::timedOut;

        result = re->Match (subject, 0, subject.size(), RE2::ANCHOR_BOTH, nullptr, 0);
        return Outcome::done;
    }

    // Growing prefixes, each searched with the whole text as its context: a
    // match lies inside some prefix, and one inside a prefix is a match of
    // the whole text. Each prefix is as long as the deadline leaves room
    // for, at most four times the one before.
    size_t searched = 0;
    size_t end = juce::jmin (subject.size(), (size_t) 4096);

    for (;;)
    {
        end = bytesWithinDeadline (end, 1.0);

        if (end <= searched && searched < subject.size())
            return Outcome::timedOut;

        if (re->Match (subject, 0, end, RE2::UNANCHORED, nullptr, 0))
        {
            result = true;
            return Outcome::done;
        }

        if (end == subject.size())
            return Outcome::done;

        searched = end;
        end = end > subject.size() / 4 ? subject.size() : end * 4;
    }
}

template <typename C>
typename LinearRegex<C>::Outcome LinearRegex<C>::findFrom (const Subject& text, size_t from, bool restIsOwnText,
                                                           std::vector<Group>& groups) const
{
    groups.clear();

    if (re == nullptr)
        return Outcome::done;

    const auto startByte = text.toByteOffset (from);
    const auto numGroups = (size_t) re->NumberOfCapturingGroups() + 1;
    const re2::StringPiece all (text.data(), text.size());
    const auto subject = restIsOwnText ? all.substr (startByte) : all;
    const auto offset = restIsOwnText ? startByte : (size_t) 0;
    const auto begin = restIsOwnText ? (size_t) 0 : startByte;

    // First the match alone: forwards to its end, backwards to its start,
    // two passes over the rest of the text at most.
    if (bytesWithinDeadline (subject.size() - begin, 2.0) < subject.size() - begin)
        return Outcome::timedOut;

    re2::StringPiece whole;

    if (! re->Match (subject, begin, subject.size(), RE2::UNANCHORED, &whole, 1))
        return Outcome::done;

    // Then its groups, searched inside the match only: the same path, the
    // one of the highest priority from its start that ends at its end
    // ("$" and "\b" still see the whole text).
    std::vector<re2::StringPiece> pieces (numGroups);
    pieces[0] = whole;

    if (numGroups > 1)
    {
        const auto first = (size_t) (whole.data() - subject.data());

        if (bytesWithinDeadline (whole.size(), 1.0) < whole.size())
            return Outcome::timedOut;

        if (! re->Match (subject, first, first + whole.size(), RE2::ANCHOR_BOTH, pieces.data(), (int) numGroups))
            return Outcome::done;
    }

    groups.reserve (numGroups);

    for (const auto& p : pieces)
    {
        if (p.data() == nullptr)
        {
            groups.push_back ({});
            continue;
        }

        const auto first = (size_t) (p.data() - subject.data()) + offset;
        groups.push_back ({ text.toPosition (first), text.toPosition (first + p.size()), true });
    }

    return Outcome::done;
}

template class LinearRegex<char>;
template class LinearRegex<wchar_t>;

} // namespace vantor
